/*
 * Turns the raw edges of one style layer into drawable paths. AssembleShapeLayer sorts each edge
 * into the lists of the fill styles on its two sides, reversing it for the fill named on its left,
 * and ChainEdges links each fill's edges end to start into contours. Line-style edges are joined
 * into runs only when an edge starts where the previous edge of the same style ended. A style with
 * no edges gets no path, so a path's style field, not its position in the list, says which style
 * it uses.
 */
#include "platform/swfplayer/Shape.h"

#include <map>
#include <utility>

namespace quillo::swfplayer {
namespace {

// Only the start point and the segment to the end are kept; which fill the edge belongs to follows
// from the list it sits in.
struct DirectedEdge {
    Point from;
    Segment segment;
};

DirectedEdge Reversed(const ShapeEdge &e)
{
    // A curve keeps its control point and only its endpoints swap: from (0,0) via (5,5) to (10,0)
    // becomes from (10,0) via (5,5) to (0,0).
    return {e.segment.to, Segment{e.segment.curve, e.segment.control, e.from}};
}

using PointKey = std::pair<double, double>;

// Joins edges end to start into contours; every edge is used exactly once.
std::vector<Contour> ChainEdges(const std::vector<DirectedEdge> &edges)
{
    // Points match only on exact equality of both coordinates; there is no tolerance.
    std::multimap<PointKey, size_t> byStart;
    for (size_t i = 0; i < edges.size(); ++i)
        byStart.emplace(PointKey{edges[i].from.x, edges[i].from.y}, i);
    std::vector<bool> used(edges.size(), false);
    std::vector<Contour> contours;
    // Each edge not yet taken by an earlier chain starts a new contour.
    for (size_t first = 0; first < edges.size(); ++first) {
        if (used[first])
            continue;
        used[first] = true;
        Contour contour{edges[first].from, {edges[first].segment}};
        // The starting edge must leave the index so the walk cannot pick it up again; the lambda
        // looks for the entry with this index among the entries that share its start point.
        byStart.erase([&] {
            auto range = byStart.equal_range({edges[first].from.x, edges[first].from.y});
            for (auto it = range.first; it != range.second; ++it)
                if (it->second == first)
                    return it;
            return byStart.end();
        }());
        // The walk goes on until the contour returns to its start or no unused edge begins at its
        // end, in which case the contour stays open; when several edges start at the same point,
        // it takes whichever one find returns.
        while (!(contour.end() == contour.start)) {
            Point end = contour.end();
            auto it = byStart.find({end.x, end.y});
            if (it == byStart.end())
                break;
            size_t next = it->second;
            byStart.erase(it);
            used[next] = true;
            contour.segments.push_back(edges[next].segment);
        }
        contours.push_back(std::move(contour));
    }
    return contours;
}

} // namespace

ShapeLayer AssembleShapeLayer(RawShapeLayer raw)
{
    ShapeLayer layer;
    layer.fills = std::move(raw.fills);
    layer.lines = std::move(raw.lines);

    std::vector<std::vector<DirectedEdge>> perFill(layer.fills.size());
    for (const ShapeEdge &e : raw.edges) {
        // Style numbers are 1-based, and 0 means none; a number beyond the layer's fills is
        // ignored. An edge with fill1 = 2 goes unchanged into perFill[1].
        if (e.fill1 >= 1 && e.fill1 <= perFill.size())
            perFill[e.fill1 - 1].push_back({e.from, e.segment});
        // When both sides name the same fill, the edge is added only once, in its own direction.
        if (e.fill0 >= 1 && e.fill0 <= perFill.size() && e.fill0 != e.fill1)
            perFill[e.fill0 - 1].push_back(Reversed(e));
    }
    for (uint32_t i = 0; i < perFill.size(); ++i) {
        if (perFill[i].empty())
            continue;
        layer.fillPaths.push_back({i, ChainEdges(perFill[i])});
    }

    std::vector<std::vector<Contour>> perLine(layer.lines.size());
    for (const ShapeEdge &e : raw.edges) {
        if (e.line < 1 || e.line > perLine.size())
            continue;
        auto &runs = perLine[e.line - 1];
        // An edge continues the last run of its line style only if it starts where that run ends;
        // otherwise it opens a new run, so runs keep drawing order.
        if (!runs.empty() && runs.back().end() == e.from)
            runs.back().segments.push_back(e.segment);
        else
            runs.push_back(Contour{e.from, {e.segment}});
    }
    for (uint32_t i = 0; i < perLine.size(); ++i)
        if (!perLine[i].empty())
            layer.strokePaths.push_back({i, std::move(perLine[i])});
    return layer;
}

} // namespace quillo::swfplayer
