/*
 * Maps every transition id to the generator that draws it and to the slide it shows on top, in
 * kGenerators, one row per row of g_transitionTable. Each lambda adapts the shared (lower, upper,
 * duration) signature to a generator that also takes a direction or flags. As a result, the
 * cover-left and uncover-left rows differ only in the final flag and the upper slide.
 * FindTransitionGenerator hands DispatchTransition a row, and DispatchTransition orders the two
 * clips by its upper field. The Outgoing rows are box-in, the two split-in rows, the uncover rows
 * and the wipe rows; there the disappearing slide is drawn over the one that appears.
 */
#include "swf/TransitionGenerators.h"

#include "swf/MaskTransitions.h"
#include "swf/MotionTransitions.h"
#include "model/Transitions.h"

#include <iterator>

namespace {

using Clip = SWFMovieClip;
using enum TransitionUpper;
using enum TransitionDirection;

// Row for row as g_transitionTable: the checks below stop the build when a row is missing, added
// to one table only, or out of order.
// clang-format off
constexpr TransitionGenerator kGenerators[] = {
    {ID_TRANSITION_NONE, Incoming, nullptr},
    {ID_TRANSITION_BLINDS_HORIZONTAL, Incoming, [](Clip l, Clip u, int d) { AddBlindsTransition(l, u, d, true); }},
    {ID_TRANSITION_BLINDS_VERTICAL, Incoming, [](Clip l, Clip u, int d) { AddBlindsTransition(l, u, d, false); }},
    {ID_TRANSITION_BOX_IN, Outgoing, [](Clip l, Clip u, int d) { AddBoxTransition(l, u, d, false); }},
    {ID_TRANSITION_BOX_OUT, Incoming, [](Clip l, Clip u, int d) { AddBoxTransition(l, u, d, true); }},
    {ID_TRANSITION_CHECKERBOARD_HORIZONTAL, Incoming, [](Clip l, Clip u, int d) { AddHorizontalCheckerboardTransition(l, u, d); }},
    {ID_TRANSITION_CHECKERBOARD_VERTICAL, Incoming, [](Clip l, Clip u, int d) { AddVerticalCheckerboardTransition(l, u, d); }},
    {ID_TRANSITION_COVER_DOWN, Incoming, [](Clip l, Clip u, int d) { AddCoverTransition(l, u, d, Down, false); }},
    {ID_TRANSITION_COVER_LEFT, Incoming, [](Clip l, Clip u, int d) { AddCoverTransition(l, u, d, Left, false); }},
    {ID_TRANSITION_COVER_RIGHT, Incoming, [](Clip l, Clip u, int d) { AddCoverTransition(l, u, d, Right, false); }},
    {ID_TRANSITION_COVER_UP, Incoming, [](Clip l, Clip u, int d) { AddCoverTransition(l, u, d, Up, false); }},
    {ID_TRANSITION_COVER_DOWN_LEFT, Incoming, [](Clip l, Clip u, int d) { AddCoverTransition(l, u, d, DownLeft, false); }},
    {ID_TRANSITION_COVER_UP_LEFT, Incoming, [](Clip l, Clip u, int d) { AddCoverTransition(l, u, d, UpLeft, false); }},
    {ID_TRANSITION_COVER_DOWN_RIGHT, Incoming, [](Clip l, Clip u, int d) { AddCoverTransition(l, u, d, DownRight, false); }},
    {ID_TRANSITION_COVER_UP_RIGHT, Incoming, [](Clip l, Clip u, int d) { AddCoverTransition(l, u, d, UpRight, false); }},
    {ID_TRANSITION_FADE_IN, Incoming, [](Clip l, Clip u, int d) { AddFadeTransition(l, u, d); }},
    {ID_TRANSITION_ROTATE_IN, Incoming, [](Clip l, Clip u, int d) { AddRotateInTransition(l, u, d); }},
    {ID_TRANSITION_PUSH_DOWN, Incoming, [](Clip l, Clip u, int d) { AddPushTransition(l, u, d, Down); }},
    {ID_TRANSITION_PUSH_LEFT, Incoming, [](Clip l, Clip u, int d) { AddPushTransition(l, u, d, Left); }},
    {ID_TRANSITION_PUSH_RIGHT, Incoming, [](Clip l, Clip u, int d) { AddPushTransition(l, u, d, Right); }},
    {ID_TRANSITION_PUSH_UP, Incoming, [](Clip l, Clip u, int d) { AddPushTransition(l, u, d, Up); }},
    {ID_TRANSITION_CIRCLE, Incoming, [](Clip l, Clip u, int d) { AddCircleTransition(l, u, d); }},
    {ID_TRANSITION_DIAMOND, Incoming, [](Clip l, Clip u, int d) { AddDiamondTransition(l, u, d); }},
    {ID_TRANSITION_CROSS, Incoming, [](Clip l, Clip u, int d) { AddCrossTransition(l, u, d); }},
    {ID_TRANSITION_SPLIT_HORIZONTAL_IN, Outgoing, [](Clip l, Clip u, int d) { AddSplitTransition(l, u, d, true, false); }},
    {ID_TRANSITION_SPLIT_HORIZONTAL_OUT, Incoming, [](Clip l, Clip u, int d) { AddSplitTransition(l, u, d, true, true); }},
    {ID_TRANSITION_SPLIT_VERTICAL_IN, Outgoing, [](Clip l, Clip u, int d) { AddSplitTransition(l, u, d, false, false); }},
    {ID_TRANSITION_SPLIT_VERTICAL_OUT, Incoming, [](Clip l, Clip u, int d) { AddSplitTransition(l, u, d, false, true); }},
    {ID_TRANSITION_STRIPS_DOWN_LEFT, Incoming, [](Clip l, Clip u, int d) { AddStripsTransition(l, u, d, DownLeft); }},
    {ID_TRANSITION_STRIPS_UP_LEFT, Incoming, [](Clip l, Clip u, int d) { AddStripsTransition(l, u, d, UpLeft); }},
    {ID_TRANSITION_STRIPS_DOWN_RIGHT, Incoming, [](Clip l, Clip u, int d) { AddStripsTransition(l, u, d, DownRight); }},
    {ID_TRANSITION_STRIPS_UP_RIGHT, Incoming, [](Clip l, Clip u, int d) { AddStripsTransition(l, u, d, UpRight); }},
    {ID_TRANSITION_UNCOVER_DOWN, Outgoing, [](Clip l, Clip u, int d) { AddCoverTransition(l, u, d, Down, true); }},
    {ID_TRANSITION_UNCOVER_LEFT, Outgoing, [](Clip l, Clip u, int d) { AddCoverTransition(l, u, d, Left, true); }},
    {ID_TRANSITION_UNCOVER_RIGHT, Outgoing, [](Clip l, Clip u, int d) { AddCoverTransition(l, u, d, Right, true); }},
    {ID_TRANSITION_UNCOVER_UP, Outgoing, [](Clip l, Clip u, int d) { AddCoverTransition(l, u, d, Up, true); }},
    {ID_TRANSITION_UNCOVER_DOWN_LEFT, Outgoing, [](Clip l, Clip u, int d) { AddCoverTransition(l, u, d, DownLeft, true); }},
    {ID_TRANSITION_UNCOVER_UP_LEFT, Outgoing, [](Clip l, Clip u, int d) { AddCoverTransition(l, u, d, UpLeft, true); }},
    {ID_TRANSITION_UNCOVER_DOWN_RIGHT, Outgoing, [](Clip l, Clip u, int d) { AddCoverTransition(l, u, d, DownRight, true); }},
    {ID_TRANSITION_UNCOVER_UP_RIGHT, Outgoing, [](Clip l, Clip u, int d) { AddCoverTransition(l, u, d, UpRight, true); }},
    {ID_TRANSITION_WIPE_DOWN, Outgoing, [](Clip l, Clip u, int d) { AddWipeTransition(l, u, d, Down); }},
    {ID_TRANSITION_WIPE_LEFT, Outgoing, [](Clip l, Clip u, int d) { AddWipeTransition(l, u, d, Left); }},
    {ID_TRANSITION_WIPE_RIGHT, Outgoing, [](Clip l, Clip u, int d) { AddWipeTransition(l, u, d, Right); }},
    {ID_TRANSITION_WIPE_UP, Outgoing, [](Clip l, Clip u, int d) { AddWipeTransition(l, u, d, Up); }},
};
// clang-format on

constexpr bool FollowsTheTransitionTable()
{
    // Runs at compile time inside the static_assert below, so a mismatch stops the build instead
    // of surfacing in a lookup at run time; an index past either array's end is itself a compile
    // error there.
    for (std::size_t row = 0; row < kTransitionCount; ++row) {
        // For example, a row inserted into kGenerators alone shifts every later id down by one
        // row, so the first shifted row fails this comparison.
        if (kGenerators[row].id != g_transitionTable[row].nCommandId)
            return false;
        // Only "no transition" makes no frames.
        if ((kGenerators[row].run == nullptr) != (kGenerators[row].id == ID_TRANSITION_NONE))
            return false;
    }
    // Every row agreed on its id and on whether it has frames.
    return true;
}
// Checked first: with equal counts, the row loop compares both arrays over their full length.
static_assert(std::size(kGenerators) == kTransitionCount, "one generator row per transition");
// Needs g_transitionTable to be usable in a constant expression.
static_assert(FollowsTheTransitionTable(), "the generator rows follow g_transitionTable row for row");

} // namespace

// A linear search over the table; the first row with the id wins.
const TransitionGenerator *FindTransitionGenerator(int id)
{
    // The row lives in static storage, so the returned pointer stays valid for the program's run.
    for (const TransitionGenerator &row : kGenerators)
        if (row.id == id)
            return &row;
    // No row carries the id: DispatchTransition tells the user and makes no transition.
    return nullptr;
}
