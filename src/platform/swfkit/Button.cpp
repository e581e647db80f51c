/*
 * Builds a button character: SWFButton_addShape and SWFButton_addAction gather records and action
 * blocks on a ButtonImpl, and at save time the characters it shows are defined first, so that
 * WriteDefinition can look up each record's id and write one DefineButton2 tag.
 */
#include "platform/swfkit/KitObjects.h"

using namespace quillo::swfformat;

namespace quillo::swfkit {

void ButtonImpl::DefineDependencies(SaveContext &ctx)
{
    for (const Record &r : records)
        ctx.Define(r.character);
}

void ButtonImpl::WriteDefinition(SaveContext &ctx, std::uint16_t id)
{
    DefineButton2Tag tag;
    tag.id = id;
    // Records take depths 1, 2, 3 … in the order they were added.
    std::uint16_t depth = 0;
    for (const Record &r : records)
        tag.characters.push_back(ButtonRecord{r.states, ctx.IdOf(r.character), ++depth, {}, {}});
    tag.actions = actions;
    ctx.Out().WriteTag(tag);
}

} // namespace quillo::swfkit

using namespace quillo::swfkit;

SWFButton newSWFButton(void) { return NewBlock<ButtonImpl>(); }

void destroySWFButton(SWFButton button)
{
    if (button)
        DestroyBlock(button);
}

void SWFButton_addShape(SWFButton button, SWFCharacter character, byte flags)
{
    auto *impl = dynamic_cast<ButtonImpl *>(button);
    Definition *definition = CharacterOf(character);
    // A button cannot show itself, and characters that CharacterOf does not resolve are ignored
    // without a report.
    if (!impl || !definition || definition == impl)
        return;
    // Only the low four bits count as states, so flags of 0x10 alone give no state and the shape
    // is left out with a warning.
    const std::uint8_t states = flags & 0x0F;
    if (states == 0) {
        ReportWarning("button shape added for no state");
        return;
    }
    impl->records.push_back({definition, states});
}

void SWFButton_addAction(SWFButton button, SWFAction action, int flags)
{
    auto *impl = dynamic_cast<ButtonImpl *>(button);
    auto *actionImpl = dynamic_cast<ActionImpl *>(action);
    if (!impl || !actionImpl)
        return;
    impl->actions.push_back({static_cast<std::uint16_t>(flags & 0xFFFF), actionImpl->bytes});
}
