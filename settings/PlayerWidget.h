#pragma once

#include "platform/MediaPlayer.h"

#include <QWidget>

class QToolButton;

// A small media player: play, stop and record buttons over one MediaPlayer. The buttons enable themselves by
// the player's state: none while no file is open, only stop while playing or recording, play and record when
// stopped. A click is reported first; then play and stop do their own action. Record only reports the click:
// a recording needs a target and a template, which the window prepares.
class PlayerWidget : public QWidget
{
    Q_OBJECT
public:
    enum class Button { Play, Stop, Record };
    Q_ENUM(Button)

    explicit PlayerWidget(int tag, QWidget* parent = nullptr);

    int tag() const { return m_tag; }
    MediaPlayer& player() { return m_player; }
    const MediaPlayer& player() const { return m_player; }

    void setRecordVisible(bool visible);
    QToolButton* button(Button which) const;

signals:
    void clicked(PlayerWidget::Button button);
    // The player's notification: an operation it started has ended.
    void notify();

private:
    QToolButton* addButton(Button which, const QIcon& icon);
    void onClicked(Button which);
    void updateButtons();

    int m_tag;
    MediaPlayer m_player;
    QToolButton* m_buttons[3] = {};
};
