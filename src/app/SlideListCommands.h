#pragma once
// How a command of the slide list shows: its text, which the slide menu shows for the commands it
// offers, and its button on the left pane's toolbar. Each owner creates its commands with this,
// where it also connects them: the view its Remove and moves, the left pane its Add and Shuffle.

class QAction;
class QObject;

struct ListCommandLook {
    const char *text;
    int image;          // the button's place in the toolbar's strip of 16 x 16 images
    const char *prompt; // status prompt
    const char *tip;    // tooltip
};

// A new command dressed as `look` says, owned by `owner`; its image stays out of menus.
QAction *NewListCommand(const ListCommandLook &look, QObject *owner);
