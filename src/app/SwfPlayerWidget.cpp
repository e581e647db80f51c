/*
 * Plays a loaded movie on a wall-clock schedule. LoadMovie builds and checks a MoviePlayback
 * before it replaces the current one and restarts the clock. A single-shot timer calls OnTick,
 * which works out the frame due from the elapsed time, enters it through AdvanceTo and re-arms the
 * timer. Advancing and mouse input only mark m_frame stale and ask for a repaint. RenderIfNeeded
 * then draws into a device-pixel image when a paint, StepFrame or CurrentImage needs it. Frame n
 * is due at m_clockOffset + (n - 1) / rate seconds on m_clock.
 */
#include "app/SwfPlayerWidget.h"

#include "app/Desktop.h"
#include "platform/swfplayer/MoviePlayback.h"

#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <cmath>

using quillo::swfplayer::MoviePlayback;
using quillo::swfplayer::PlayerHost;

namespace {

// After a stall longer than this (a suspended machine, a blocked window) the movie goes on from
// where it stood instead of racing through every frame it missed.
constexpr double kMaxCatchUpSeconds = 1.0;

} // namespace

CSwfPlayerWidget::CSwfPlayerWidget(QWidget *parent) : QWidget(parent)
{
    // Tracking lets moves with no button pressed reach the movie's buttons. The paint event covers
    // every pixel, hence the opaque attribute.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CSwfPlayerWidget::OnTick);
}

CSwfPlayerWidget::~CSwfPlayerWidget() = default;

std::unique_ptr<MoviePlayback> CSwfPlayerWidget::NewPlayback()
{
    // The movie calls back while it runs its scripts; what it asks for is done once the script
    // has finished, so that no window opens in the middle of a frame.
    PlayerHost host;
    // Queued calls with this widget as context run after the script returns and are dropped if the
    // widget is gone first.
    host.getUrl = [this](const std::string &url, const std::string &) {
        QMetaObject::invokeMethod(this, [this, url] { OpenAddress(QString::fromStdString(url)); }, Qt::QueuedConnection);
    };
    host.fsCommand = [this](const std::string &command, const std::string &args) {
        QMetaObject::invokeMethod(
            this, [this, command, args] { emit FSCommand(QString::fromStdString(command), QString::fromStdString(args)); },
            Qt::QueuedConnection);
    };
    return std::make_unique<MoviePlayback>(std::move(host));
}

bool CSwfPlayerWidget::LoadMovie(const QString &path)
{
    auto playback = NewPlayback();
    std::string error;
    // The new playback is checked before m_playback is touched, so a failure leaves the movie that
    // was playing.
    if (!playback->Load(path.toStdString(), &error)) {
        qWarning("The movie %s cannot be played: %s", qUtf8Printable(path), error.c_str());
        return false;
    }
    // The reader keeps what it could read of a damaged file; a file that ends early, or has no
    // stage or no frame, is refused as the export refuses it.
    if (playback->GetPlayer()->GetMovie().truncated || playback->FrameCount() < 1 || playback->StageWidth() < 1 ||
        playback->StageHeight() < 1) {
        qWarning("The movie %s cannot be played: it is damaged or empty", qUtf8Printable(path));
        return false;
    }
    m_timer.stop();
    m_playback = std::move(playback);
    const QSize size = DeviceSize();
    m_playback->PrefetchBitmaps(size.width(), size.height());
    m_framesPlayed = 0;
    m_clockOffset = 0;
    m_clock.restart();
    // m_framesPlayed was reset to 0, so this enters frame 1.
    AdvanceTo(1);
    ScheduleNextFrame();
    UpdateCursor();
    return true;
}

void CSwfPlayerWidget::UnloadMovie()
{
    m_timer.stop();
    m_playback.reset();
    m_frame = QImage();
    m_frameStale = true;
    m_framesPlayed = 0;
    UpdateCursor();
    update();
}

bool CSwfPlayerWidget::HasMovie() const
{
    return m_playback != nullptr;
}

void CSwfPlayerWidget::SetBackgroundColor(const QColor &color)
{
    m_background = color;
    update();
}

int CSwfPlayerWidget::CurrentFrame() const
{
    return m_playback ? m_playback->CurrentFrame() : 0;
}

double CSwfPlayerWidget::FrameRate() const
{
    return m_playback ? m_playback->FrameRate() : 0;
}

void CSwfPlayerWidget::SetClockRunning(bool running)
{
    m_clockRunning = running;
    if (!running) {
        m_timer.stop();
        return;
    }
    // Go on from the frame shown now.
    m_clockOffset = double(m_clock.elapsed()) / 1000.0 - double(std::max(0L, m_framesPlayed - 1)) / FrameRate();
    // The offset just set makes the shown frame due now. At rate 10 with 5 frames played and 20 s
    // elapsed, it is 19.6, so frame 6 is due at 20.1 s.
    ScheduleNextFrame();
}

void CSwfPlayerWidget::StepFrame()
{
    AdvanceTo(m_framesPlayed + 1);
    RenderIfNeeded();
    repaint();
}

QImage CSwfPlayerWidget::CurrentImage()
{
    RenderIfNeeded();
    return m_frame;
}

bool CSwfPlayerWidget::IsOpenableAddress(const std::string &url)
{
    // Surrounding spaces are trimmed, and strict parsing refuses malformed addresses. Schemes
    // other than the three, such as file, give false.
    const QUrl address(QString::fromStdString(url).trimmed(), QUrl::StrictMode);
    if (!address.isValid())
        return false;
    const QString scheme = address.scheme().toLower();
    // A bare "mailto:" has an empty path and is refused.
    if (scheme == QLatin1String("mailto"))
        return !address.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !address.host().isEmpty();
}

void CSwfPlayerWidget::OpenAddress(const QString &url)
{
    if (!IsOpenableAddress(url.toStdString())) {
        qWarning("The movie asked to open %s; only web and mail addresses are opened.", qUtf8Printable(url));
        return;
    }
    // The check is repeated here because this is the only path by which the movie opens addresses;
    // a refusal is only logged.
    quillo::app::OpenUrl(QUrl(url.trimmed(), QUrl::StrictMode));
}

void CSwfPlayerWidget::OnTick()
{
    // Without a movie no new timer is started, so ticking stops.
    if (!m_playback)
        return;
    const double rate = FrameRate();
    const double seconds = double(m_clock.elapsed()) / 1000.0 - m_clockOffset;
    long due = 1 + long(std::floor(seconds * rate));
    // Example at 12 frames per second: 10 frames played and 40 due. The gap of 30 exceeds 12, so
    // the offset grows by 29/12 s, and frame 11 becomes due exactly now.
    if (double(due - m_framesPlayed) > kMaxCatchUpSeconds * rate) {
        m_clockOffset += double(due - m_framesPlayed - 1) / rate;
        due = m_framesPlayed + 1;
    }
    AdvanceTo(due);
    ScheduleNextFrame();
}

void CSwfPlayerWidget::ScheduleNextFrame()
{
    if (!m_playback || !m_clockRunning)
        return;
    const double next = m_clockOffset + double(m_framesPlayed) / FrameRate();
    const double wait = next - double(m_clock.elapsed()) / 1000.0;
    // Rounding up keeps the timer from firing before the frame is due; a frame already late gets a
    // zero wait.
    m_timer.start(std::max(0, int(std::ceil(wait * 1000.0))));
}

void CSwfPlayerWidget::AdvanceTo(long frame)
{
    // Frames never go back. Every frame in between is entered, so each frame's scripts run even
    // when several are due at once.
    if (!m_playback || frame <= m_framesPlayed)
        return;
    while (m_framesPlayed < frame) {
        m_playback->AdvanceFrame();
        ++m_framesPlayed;
    }
    m_frameStale = true;
    update();
    UpdateCursor();
}

QSize CSwfPlayerWidget::DeviceSize() const
{
    const qreal ratio = devicePixelRatioF();
    // At least 1 x 1, even for a widget with no size.
    return QSize(std::max(1, int(std::lround(width() * ratio))), std::max(1, int(std::lround(height() * ratio))));
}

void CSwfPlayerWidget::RenderIfNeeded()
{
    if (!m_playback)
        return;
    const QSize size = DeviceSize();
    if (!m_frameStale && m_frame.size() == size)
        return;
    // The image is reused while the size holds and rebuilt only after a resize or a change of
    // pixel ratio.
    if (m_frame.size() != size)
        m_frame = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_frame.setDevicePixelRatio(devicePixelRatioF());
    // If rendering fails, the background colour is shown instead.
    if (!m_playback->Render(m_frame.bits(), size.width(), size.height(), int(m_frame.bytesPerLine())))
        m_frame.fill(m_background);
    m_frameStale = false;
}

void CSwfPlayerWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    RenderIfNeeded();
    if (m_playback && !m_frame.isNull())
        painter.drawImage(QPoint(0, 0), m_frame);
    else
        painter.fillRect(rect(), m_background);
}

void CSwfPlayerWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_frameStale = true;
}

void CSwfPlayerWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (m_playback) {
        // Converted to device pixels, the space the frame is rendered in.
        const QPointF at = event->position() * devicePixelRatioF();
        m_playback->MouseMove(at.x(), at.y());
        m_frameStale = true;
        update();
    }
    UpdateCursor();
}

void CSwfPlayerWidget::mousePressEvent(QMouseEvent *event)
{
    if (m_playback && event->button() == Qt::LeftButton) {
        m_playback->MouseDown();
        m_frameStale = true;
        update();
    }
}

void CSwfPlayerWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_playback && event->button() == Qt::LeftButton) {
        m_playback->MouseUp();
        m_frameStale = true;
        update();
    }
    UpdateCursor();
}

void CSwfPlayerWidget::leaveEvent(QEvent *event)
{
    // Far outside the stage: every button goes back to its up state.
    if (m_playback) {
        m_playback->MouseMove(-1e6, -1e6);
        m_frameStale = true;
        update();
    }
    UpdateCursor();
    QWidget::leaveEvent(event);
}

void CSwfPlayerWidget::UpdateCursor()
{
    const bool overButton = m_playback && m_playback->IsOverButton();
    // The cursor is changed only when the pointer enters or leaves a button.
    if (overButton == m_handCursor)
        return;
    m_handCursor = overButton;
    if (overButton)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}
