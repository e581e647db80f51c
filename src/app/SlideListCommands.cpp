#include "app/SlideListCommands.h"

#include <QAction>
#include <QIcon>
#include <QPixmap>

// Resources of a static library are registered by hand; outside any namespace, as Qt asks.
static void InitSlideListResourcesOnce()
{
    Q_INIT_RESOURCE(slidelist);
}

namespace {

// Button images come as one strip of 16 x 16 images in button order.
QIcon ButtonIcon(int index)
{
    static const bool registered = (InitSlideListResourcesOnce(), true);
    (void)registered;
    const QPixmap normal(QStringLiteral(":/slidelist/toolbar.png"));
    const QPixmap disabled(QStringLiteral(":/slidelist/toolbar-disabled.png"));
    QIcon icon;
    const QRect cell(index * 16, 0, 16, 16);
    icon.addPixmap(normal.copy(cell), QIcon::Normal);
    icon.addPixmap(normal.copy(cell), QIcon::Active); // the hot image is the normal one
    icon.addPixmap(disabled.copy(cell), QIcon::Disabled);
    return icon;
}

} // namespace

QAction *NewListCommand(const ListCommandLook &look, QObject *owner)
{
    auto *command = new QAction(ButtonIcon(look.image), QString::fromUtf8(look.text), owner);
    command->setStatusTip(QString::fromUtf8(look.prompt));
    command->setToolTip(QString::fromUtf8(look.tip));
    command->setIconVisibleInMenu(false);
    return command;
}
