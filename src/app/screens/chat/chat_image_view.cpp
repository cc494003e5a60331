/*
 * Decodes chat pictures lazily under a shared pixel budget. Each ChatImageView registers with the
 * screen's ChatImageBudget. Without a budget, a view holds its own near-unlimited one and decodes
 * at once. setData drops the old picture and asks the budget to schedule a refresh. Refresh runs
 * at most once per event-loop turn; it measures each view's distance from the visible band of the
 * scroll area and calls wantPicture or releasePicture. request starts ChatImage::decodeBase64Async
 * with a new cancel flag and generation number. apply accepts a result only if the generation
 * still matches. Releasing a pixel share schedules another refresh, which lets over-budget
 * pictures retry.
 */
#include "screens/chat/chat_image_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "core/theme/app_colors.h"
#include "core/ui/icons.h"

namespace {

// Placeholder height used while the picture's size is unknown.
constexpr int brokenHeight = 120;
constexpr int radius = 12;
// A very tall picture is fitted into this height instead of stretching the list.
constexpr int maxHeight = 600;

} // namespace

ChatImageBudget::ChatImageBudget(QScrollArea* list, qint64 pixels, QObject* parent)
    : QObject(parent)
    , m_list(list)
    , m_pixels(std::make_shared<ChatImage::PixelBudget>(pixels)) {}

// Deleted views are pruned on each add, so the list does not keep dead entries.
void ChatImageBudget::add(ChatImageView* view) {
    std::erase_if(m_views, [](const QPointer<ChatImageView>& v) { return v.isNull(); });
    m_views.emplace_back(view);
    schedule();
}

// m_scheduled merges many requests in one event turn into a single zero-delay refresh.
void ChatImageBudget::schedule() {
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, &ChatImageBudget::refresh);
}

// The flag persists until the next refresh, which then lets over-budget pictures try again.
void ChatImageBudget::noteReleased() {
    m_released = true;
    schedule();
}

// Cleared first, so a schedule made during this pass queues another pass.
void ChatImageBudget::refresh() {
    m_scheduled = false;
    const bool retry = std::exchange(m_released, false);
    QWidget* content = m_list ? m_list->widget() : nullptr;
    if (!content)
        return;
    // At least 1, so an unlaid-out viewport still gives a positive band.
    const int height = std::max(1, m_list->viewport()->height());
    const int top = m_list->verticalScrollBar()->value();
    const int bottom = top + height;
    std::erase_if(m_views, [](const QPointer<ChatImageView>& v) { return v.isNull(); });
    // A copy: letting a picture go may schedule the next look, never change this one.
    const std::vector<QPointer<ChatImageView>> views = m_views;
    for (const QPointer<ChatImageView>& view : views) {
        // Views outside the content, or hidden inside it, keep their current state.
        if (!view || !content->isAncestorOf(view) || !view->isVisibleTo(content))
            continue;
        const int y = view->mapTo(content, QPoint()).y();
        const int end = y + view->height();
        // The distance is 0 when the view overlaps the visible band. Example: viewport height 500,
        // scroll value 1000, band 1000..1500. A view at 1800..2100 is 300 away and gets decoded.
        // One starting at 2600 is 1100 away and is released. Between 500 and 1000 away, a view is
        // left unchanged, so a picture near the edge is not decoded and dropped repeatedly.
        const int distance = end < top ? top - end : (y > bottom ? y - bottom : 0);
        if (distance <= height)
            view->wantPicture(retry);
        else if (distance > 2 * height)
            view->releasePicture();
    }
}

ChatImageView::ChatImageView(ChatImageBudget* budget, QWidget* parent)
    : QWidget(parent)
    , m_budget(budget) {
    setObjectName(QStringLiteral("chatImage"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without a budget, the view's own budget is half the qint64 maximum.
    if (!m_budget)
        m_ownPixels = std::make_shared<ChatImage::PixelBudget>(std::numeric_limits<qint64>::max() / 2);
    else
        m_budget->add(this);
}

// The share is dropped before the budget is told, so the refresh it schedules sees the freed
// pixels.
ChatImageView::~ChatImageView() {
    cancel();
    if (m_share && m_budget) {
        m_share.reset();
        m_budget->noteReleased();
    }
}

// Bumping the generation makes any pending continuation ignore its result. The shared flag tells
// the running decode to stop. Resetting it gives the next request a fresh flag.
void ChatImageView::cancel() {
    ++m_generation;
    if (m_cancelled)
        m_cancelled->store(true);
    m_cancelled.reset();
}

void ChatImageView::setData(const QString& base64) {
    // Repeated data is ignored except while m_data is still null, so the first call always runs.
    if (base64 == m_data && !m_data.isNull())
        return;
    cancel();
    const bool hadShare = m_share != nullptr;
    m_data = base64;
    m_image = QImage();
    m_preview = QImage();
    m_share.reset();
    m_size = QSize();
    setState(State::empty);
    if (hadShare && m_budget)
        m_budget->noteReleased();
    // Empty data goes straight to broken without decoding.
    if (m_data.isEmpty()) {
        setState(State::broken);
        return;
    }
    // With a budget, decoding waits until a refresh finds the view near the visible band.
    if (m_budget)
        m_budget->schedule();
    else
        request();
}

// An overBudget placeholder is retried only after pictures were let go, not on every scroll.
void ChatImageView::wantPicture(bool retryOverBudget) {
    if (m_state == State::empty || m_state == State::released || (retryOverBudget && m_state == State::overBudget))
        request();
}

// Only a shown or decoding picture can be let go. Broken and placeholder states stay as they are.
void ChatImageView::releasePicture() {
    if (m_state != State::shown && m_state != State::decoding)
        return;
    cancel();
    m_image = QImage();
    m_preview = QImage();
    const bool hadShare = m_share != nullptr;
    m_share.reset();
    setState(State::released);
    if (hadShare && m_budget)
        m_budget->noteReleased();
}

void ChatImageView::request() {
    cancel();
    m_cancelled = std::make_shared<std::atomic_bool>(false);
    const quint64 generation = m_generation;
    // Preview width in device pixels, rounded up. For example, 300 at ratio 1.5 gives 450.
    const int previewWidth = int(std::ceil(m_displayWidth * devicePixelRatioF()));
    std::shared_ptr<ChatImage::PixelBudget> pixels = m_budget ? m_budget->pixels() : m_ownPixels;
    setState(State::decoding);
    // The result is dropped if the view is gone or a later cancel or request bumped the
    // generation.
    QPointer<ChatImageView> self(this);
    ChatImage::decodeBase64Async(m_data, previewWidth, std::move(pixels), m_cancelled)
        .then(this, [self, generation](ChatImage::Decoded decoded) {
            if (self && self->m_generation == generation)
                self->apply(std::move(decoded));
        });
}

void ChatImageView::apply(ChatImage::Decoded decoded) {
    m_cancelled.reset();
    const QSize oldSize = m_size;
    switch (decoded.status) {
    case ChatImage::Decoded::Status::shown:
        m_image = std::move(decoded.image);
        m_preview = std::move(decoded.preview);
        m_share = std::move(decoded.share);
        m_size = decoded.size;
        setState(State::shown);
        break;
    // The size is kept so the placeholder box matches the picture's shape.
    case ChatImage::Decoded::Status::overBudget:
        m_size = decoded.size;
        setState(State::overBudget);
        break;
    case ChatImage::Decoded::Status::broken:
        m_size = QSize();
        setState(State::broken);
        break;
    // Back to empty, so the next wantPicture decodes again.
    case ChatImage::Decoded::Status::cancelled:
        setState(State::empty);
        break;
    }
    // heightForWidth depends on m_size, so the layout is redone only when the size changes.
    if (m_size != oldSize)
        updateGeometry();
}

void ChatImageView::setState(State state) {
    if (state == m_state)
        return;
    m_state = state;
    const bool picture = state == State::shown;
    setCursor(picture ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(state == State::broken ? QString() : QStringLiteral("image"));
    update();
    Q_EMIT stateChanged();
}

void ChatImageView::setDisplayWidth(int width) {
    // Never narrower than 40 px.
    width = std::max(width, 40);
    if (width == m_displayWidth)
        return;
    m_displayWidth = width;
    updateGeometry();
}

// Height follows the aspect ratio, clamped to 1..600. A 1000×2000 picture at width 250 gets 500.
// At width 400 it would be 800, clamped to 600. The qint64 product avoids int overflow.
int ChatImageView::heightForWidth(int width) const {
    if (!m_size.isValid() || m_size.width() == 0)
        return brokenHeight;
    return std::clamp(int(qint64(m_size.height()) * width / m_size.width()), 1, maxHeight);
}

QSize ChatImageView::sizeHint() const {
    return {m_displayWidth, heightForWidth(m_displayWidth)};
}

void ChatImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The box is the known size fitted into the widget with its aspect ratio kept. It is
    // right-aligned in right-to-left layouts.
    if (m_state != State::shown) {
        // The box of a picture that is no picture, or not decoded (yet).
        QRect box = rect();
        if (m_size.isValid()) {
            box.setSize(m_size.scaled(size(), Qt::KeepAspectRatio));
            if (layoutDirection() == Qt::RightToLeft)
                box.moveRight(rect().right());
        }
        QPainterPath clip;
        clip.addRoundedRect(QRectF(box), radius, radius);
        painter.fillPath(clip, AppColors::surface());
        const QColor glyphColor = m_state == State::broken ? AppColors::textSecondary() : AppColors::border();
        const QPixmap glyph =
            Icons::pixmap(QStringLiteral("image"), IconStyle::regular, glyphColor, 40, devicePixelRatioF());
        const QSize glyphSize = glyph.deviceIndependentSize().toSize();
        painter.drawPixmap(QRect(box.center() - QPoint(glyphSize.width() / 2, glyphSize.height() / 2), glyphSize),
                           glyph);
        return;
    }
    // A clamped tall picture draws narrower than the widget. For example, 1000×2000 in a 400×600
    // widget draws at 300×600.
    const QSize fitted = m_size.scaled(size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), fitted);
    if (layoutDirection() == Qt::RightToLeft)
        target.moveRight(rect().right());
    QPainterPath picture;
    picture.addRoundedRect(QRectF(target), radius, radius);
    painter.setClipPath(picture);
    // Draws the preview decoded at the display width. A click hands over m_image instead.
    painter.drawImage(target, m_preview);
}

void ChatImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_state == State::shown && rect().contains(event->position().toPoint()))
        Q_EMIT clicked(m_image);
}
