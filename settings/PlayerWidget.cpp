/*
 * Builds a row of three tool buttons over one MediaPlayer and keeps their enabled state in step
 * with the player's mode. The state is rechecked on every modeChanged and once at construction.
 * Each click goes out through clicked() before play or stop reaches the player.
 */
#include "settings/PlayerWidget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace {

QIcon recordIcon()
{
    // Draws a red disc 10 pixels wide on a transparent 16-pixel square, antialiased.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xD0, 0x20, 0x20));
    painter.drawEllipse(QRectF(3, 3, 10, 10));
    return QIcon(pixmap);
}

} // namespace

PlayerWidget::PlayerWidget(int tag, QWidget* parent)
    : QWidget(parent)
    , m_tag(tag)
{
    const QString hint = QStringLiteral("播放/停止/录音");
    setToolTip(hint);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    addButton(Button::Play, style()->standardIcon(QStyle::SP_MediaPlay));
    addButton(Button::Stop, style()->standardIcon(QStyle::SP_MediaStop));
    addButton(Button::Record, recordIcon());
    layout->addStretch();
    for (QToolButton* b : m_buttons)
        b->setToolTip(hint);

    connect(&m_player, &MediaPlayer::modeChanged, this, &PlayerWidget::updateButtons);
    connect(&m_player, &MediaPlayer::notify, this, &PlayerWidget::notify);
    // Sets the starting state, since modeChanged has not fired yet.
    updateButtons();
}

QToolButton* PlayerWidget::addButton(Button which, const QIcon& icon)
{
    auto* b = new QToolButton(this);
    b->setIcon(icon);
    b->setAutoRaise(false);
    connect(b, &QToolButton::clicked, this, [this, which] { onClicked(which); });
    layout()->addWidget(b);
    // The button is stored under its enum value so that button() finds it. The order of the
    // addButton calls is also the order in the layout.
    m_buttons[int(which)] = b;
    return b;
}

void PlayerWidget::setRecordVisible(bool visible)
{
    button(Button::Record)->setVisible(visible);
}

QToolButton* PlayerWidget::button(Button which) const
{
    return m_buttons[int(which)];
}

void PlayerWidget::onClicked(Button which)
{
    // Emitted before the action, so a directly connected listener sees the click while the player
    // is still in its old mode.
    emit clicked(which);
    switch (which) {
    case Button::Play:
        m_player.play();
        break;
    case Button::Stop:
        m_player.stop();
        break;
    case Button::Record:
        break;
    }
}

void PlayerWidget::updateButtons()
{
    const MediaPlayer::Mode mode = m_player.mode();
    const bool stopped = mode == MediaPlayer::Mode::Stopped;
    // Any other mode leaves all three buttons disabled.
    const bool busy = mode == MediaPlayer::Mode::Playing || mode == MediaPlayer::Mode::Recording;
    button(Button::Play)->setEnabled(stopped);
    button(Button::Record)->setEnabled(stopped);
    button(Button::Stop)->setEnabled(busy);
}
