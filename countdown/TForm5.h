#pragma once

#include "countdown/CountdownRefresh.h"
#include "countdown/TextFitter.h"
#include "platform/KeepAwake.h"

#include <QWidget>

#include <functional>
#include <memory>

class AlignedTicker;
class Clock;
class QFrame;
class QLabel;
class QRandomGenerator;
class QTimer;

// The full-screen countdown for the exam room: the school's title, the day's exams, the time left in the
// running exam or until the next one, and a rotating slogan. A pure display: it reads the main window's
// fields every second and writes nothing back. Created hidden; showing it lays it out and starts its
// timers, hiding or closing it stops them.
class TForm5 : public QWidget
{
    Q_OBJECT

public:
    // title gives the main window's title caption, read at each show. Without a generator of its own the
    // screen draws from one seeded from the clock.
    TForm5(const BroadcastFields& fields, const Clock& clock, std::function<QString()> title,
        QWidget* parent = nullptr, QRandomGenerator* random = nullptr);
    ~TForm5() override;

    // A small red notice over the screen's top left corner (an Announcement that was not heard); empty hides
    // it.
    void setNotice(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void FormShow();
    void FormHide();
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void Timer4Timer();
    void Label1Click();
    void FormDblClick();
    void Panel3DblClick();

private:
    void createControls();
    QFrame* makePanel(const char* name, const QColor& colour);
    QLabel* makeLabel(QLabel* label, const char* name, const QString& text, const QFont& font,
        const QColor& colour, bool opaque);
    QTimer* makeTimer(const char* name, int interval, void (TForm5::*handler)());
    void stopTimers();

    // Labels size themselves to their text, as the fitting loops expect.
    void autoSize(QLabel* label);
    void setAutoText(QLabel* label, const QString& text);
    void setFontSize(QLabel* label, int pointSize);
    void fitFont(QLabel* label, int step, FitBounds bounds);
    void fitSummary();
    void copyLabel(QLabel* copy, const QLabel* label, int offsetDivisor);
    void placePanel2();

    const BroadcastFields& m_fields;
    const Clock& m_clock;
    std::function<QString()> m_title;
    std::unique_ptr<QRandomGenerator> m_ownRandom;
    QRandomGenerator& m_random;
    CountdownRefresh m_refresh;
    TextFitter m_fitter;
    KeepAwake m_keepAwake;
    // A double-click ends with a second release, which is no click of its own.
    bool m_releaseEndsDoubleClick = false;

    QLabel* m_notice = nullptr;
    QFrame* Panel4 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label7 = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Label6 = nullptr;
    QFrame* Panel3 = nullptr;
    QLabel* Label21 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label4 = nullptr;
    QFrame* Shape1 = nullptr;
    QLabel* Label9 = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label51 = nullptr;
    QLabel* Label1 = nullptr;

    AlignedTicker* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* Timer3 = nullptr;
    QTimer* Timer4 = nullptr;
};
