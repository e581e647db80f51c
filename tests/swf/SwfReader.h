#pragma once
// A small test-only reader of the SWF files the builder writes: the header, the dictionary, and
// per frame of the main timeline (and of each sprite) the display-list changes, scripts, label
// and the display list after the frame.
// Written apart from swfformat on purpose: read back through the codec that wrote it, a mistake
// in that codec would read back as correct.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace swftest {

using Bytes = std::vector<std::uint8_t>;

struct Matrix {
    double scaleX = 1, scaleY = 1, skew0 = 0, skew1 = 0; // a, d, b, c
    double x = 0, y = 0;                                  // pixels
};

struct ColorTransform {
    double r = 1, g = 1, b = 1, a = 1; // multipliers
};

struct Placement {
    enum Kind { Place, Modify, Remove } kind = Place;
    int depth = 0;
    int character = -1; // -1: unchanged
    bool hasMatrix = false;
    Matrix matrix;
    bool hasColor = false;
    ColorTransform color;
    int clipDepth = 0;
    std::string name;
};

struct DisplayObject {
    int character = -1;
    Matrix matrix;
    ColorTransform color;
    int clipDepth = 0;
    std::string name;
};

struct Frame {
    std::vector<Placement> changes;        // in file order
    std::vector<Bytes> actions;            // DoAction bodies in file order
    std::string label;
    std::map<int, DisplayObject> display;  // by depth, after the frame
};

struct Timeline {
    std::vector<Frame> frames;
    Frame unshown; // changes and scripts after the last ShowFrame
    int FrameOfLabel(const std::string &label) const; // -1 when absent
};

struct Rect {
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0; // pixels
};

// One closed or open run of straight edges of a shape, in pixels, with the fill styles on its
// two sides (0: none; 1-based indexes into the shape's fills).
struct Outline {
    std::vector<std::pair<double, double>> points;
    int fill0 = 0; // left of the edges
    int fill1 = 0; // right of the edges
    bool curved = false;
};

struct Character {
    int tag = 0;
    Bytes body;           // after the id
    Rect bounds;          // shapes
    std::vector<Outline> outlines; // shapes: the edges from each pen move
    Timeline sprite;      // sprites
    Bytes buttonActions;  // buttons: the first condition's actions
    int buttonCondition = 0;
};

struct Movie {
    int version = 0;
    Rect stage;
    double frameRate = 0;
    int headerFrameCount = 0;
    std::uint8_t bg[3] = {0, 0, 0};
    bool hasBackground = false;
    std::map<int, Character> dictionary;
    Timeline timeline;

    // Characters defined with one of these tag codes.
    int CountDefinitions(std::initializer_list<int> tags) const;
};

// Throws std::runtime_error when the file cannot be read or is malformed.
Movie ReadSwf(const std::string &path);

// Every string an action block pushes or names (Push, GetURL, ConstantPool).
std::vector<std::string> ActionStrings(const Bytes &actions);

} // namespace swftest
