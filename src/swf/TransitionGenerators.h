#pragma once
// The generator that makes each transition of g_transitionTable, and which of the two slides it
// shows on top.

#include "platform/swfkit/ming.h"

// The slide a transition draws as its upper clip: the incoming one where it appears over the
// outgoing slide, the outgoing one where it is what disappears.
enum class TransitionUpper { Incoming, Outgoing };

struct TransitionGenerator {
    int id; // the g_transitionTable row's id
    TransitionUpper upper;
    // Makes the transition's frames, the lower clip first; nullptr for "no transition".
    void (*run)(SWFMovieClip lower, SWFMovieClip upper, int duration);
};

// The generator row of `id`; nullptr for an id that is not in g_transitionTable.
const TransitionGenerator *FindTransitionGenerator(int id);
