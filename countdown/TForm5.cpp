/*
 * Full-screen countdown window built from panels of labels. The constructor creates the controls,
 * draws the first digit colours and makes four timers. A show that is not spontaneous runs
 * FormShow, which lays everything out from the screen size, refreshes once, holds the keep-awake
 * and starts the timers; a non-spontaneous hide or any close stops them. Each Timer1 tick asks
 * CountdownRefresh for a view and applies its texts, bar, colours and positions. The close label,
 * and double-clicks on the background or the three main panels, close the window.
 */
#include "countdown/TForm5.h"

#include "countdown/LargeTextLabel.h"
#include "countdown/Slogans.h"
#include "engine/AlignedTicker.h"
#include "platform/Clock.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>

namespace {

// The caption's font is fitted at show to the short captions; the longer day-over message then breaks after
// its comma instead of running off the panel.
QString fittedCaption(const QString& caption, const QFont& font, int width)
{
    // The comma searched for is the full-width one; a caption without it, or one that already
    // fits, comes back unchanged.
    const qsizetype comma = caption.indexOf(QStringLiteral("，"));
    if (comma < 0 || textExtent(font, caption).width() <= width)
        return caption;
    return caption.left(comma + 1) + QLatin1Char('\n') + caption.mid(comma + 1);
}

const QColor SkyBlue(166, 202, 240);
const QColor Blue(0, 0, 255);
const QColor Green(0, 128, 0);
const QColor Silver(192, 192, 192);

const QString YaHei = QStringLiteral("微软雅黑");
const QString ArialBlack = QStringLiteral("Arial Black");
const QString LiSu = QStringLiteral("隶书");
const QString SloganAtStart = QStringLiteral("沉着 冷静 细心 守纪");

QFont makeFont(const QString& family, int pointSize, bool bold = false, bool italic = false)
{
    QFont result(family, pointSize, bold ? QFont::Bold : QFont::Normal, italic);
    // Arial Black is a black face of its own; where it is missing, the stand-in is made as heavy.
    if (family == ArialBlack)
        result.setWeight(QFont::Black);
    return result;
}

void setColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    // Returning on an unchanged colour spares a palette change, and the repaint it brings, on
    // every per-second call.
    if (widget->palette().color(role) == colour)
        return;
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

void setBackground(QWidget* widget, const QColor& colour)
{
    widget->setAutoFillBackground(true);
    setColour(widget, QPalette::Window, colour);
}

bool isLeftButton(QEvent* event)
{
    return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
}

} // namespace

// When no generator is passed, one is made and seeded from the clock's milliseconds. m_random
// refers to it, so m_ownRandom must be initialised before m_random.
TForm5::TForm5(const BroadcastFields& fields, const Clock& clock, std::function<QString()> title,
    QWidget* parent, QRandomGenerator* random)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_fields(fields)
    , m_clock(clock)
    , m_title(std::move(title))
    , m_ownRandom(
          random ? nullptr : std::make_unique<QRandomGenerator>(quint32(clock.now().toMSecsSinceEpoch())))
    , m_random(random ? *random : *m_ownRandom)
    , m_keepAwake(QStringLiteral("考试倒计时屏幕正在显示"))
{
    setObjectName(QStringLiteral("Form5"));
    setWindowState(Qt::WindowFullScreen);
    setBackground(this, Qt::black);
    createControls();

    // The first draw comes before any step, so the shadow takes firstShadow here and takes shadow
    // only once Timer1Timer has stepped the colours.
    m_refresh.colours().draw(m_random);
    setColour(Label2, QPalette::WindowText, m_refresh.colours().digits());
    setColour(Label4, QPalette::WindowText, m_refresh.colours().digits());
    setColour(Label21, QPalette::WindowText, m_refresh.colours().firstShadow());

    // On whole seconds, as the minute ticker: the seconds change with the clock's, not up to a second later.
    Timer1 = new AlignedTicker(clock, this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &AlignedTicker::timeout, this, &TForm5::Timer1Timer);
    // Ten minutes for new colour walks and for a new slogan, and thirty seconds for the
    // keep-awake; none of them runs until FormShow starts it.
    Timer2 = makeTimer("Timer2", 600 * 1000, &TForm5::Timer2Timer);
    Timer3 = makeTimer("Timer3", 30 * 1000, &TForm5::Timer3Timer);
    Timer4 = makeTimer("Timer4", 600 * 1000, &TForm5::Timer4Timer);
}

void TForm5::setNotice(const QString& text)
{
    // The notice label is made on the first call and then reused. Empty text hides it, and raise
    // keeps it above the panels.
    if (!m_notice) {
        m_notice = new QLabel(this);
        m_notice->setObjectName(QStringLiteral("Notice"));
        m_notice->setStyleSheet(
            QStringLiteral("QLabel { color: white; background: #C00000; padding: 4px 8px; }"));
        m_notice->setFont(makeFont(YaHei, 12, true));
        m_notice->move(8, 8);
    }
    m_notice->setText(text);
    m_notice->adjustSize();
    m_notice->setVisible(!text.isEmpty());
    m_notice->raise();
}

TForm5::~TForm5() = default;

void TForm5::createControls()
{
    // Creation order is the stacking order within each panel: later controls lie over earlier ones.
    Panel4 = makePanel("Panel4", QColor(12, 11, 10));
    // Label8 comes first so that Label7 lies over it; copyLabel later moves it below and to the
    // right of the title as its shadow.
    Label8 = makeLabel(new QLabel(Panel4), "Label8", QString(), makeFont(YaHei, 8, true), Blue, true);
    Label7 = makeLabel(new QLabel(Panel4), "Label7", QString(), makeFont(YaHei, 8, true), SkyBlue, true);
    Label7->move(0, 12);

    Panel1 = makePanel("Panel1", QColor(2, 1, 27));
    Label6 = makeLabel(new QLabel(Panel1), "Label6", QString(), makeFont(YaHei, 10, true, true), Green, true);

    Panel3 = makePanel("Panel3", QColor(9, 11, 11));
    // Label21, the digits' shadow, is created before Label2 so that it lies under it. "45:04:0"
    // only gives the labels a size until the first refresh.
    Label21 = makeLabel(new LargeTextLabel(Panel3), "Label21", QStringLiteral("45:04:0"),
        makeFont(ArialBlack, 28), Silver, false);
    Label3 = makeLabel(new LargeTextLabel(Panel3), "Label3", CountdownRefresh::captionExamEnds(),
        makeFont(YaHei, 5), Silver, true);
    Label2 = makeLabel(new LargeTextLabel(Panel3), "Label2", QStringLiteral("45:04:0"),
        makeFont(ArialBlack, 28), Silver, false);
    Label4 = makeLabel(new LargeTextLabel(Panel3), "Label4", QStringLiteral("Label4"),
        makeFont(ArialBlack, 14), Silver, true);
    Shape1 = new QFrame(Panel3);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setAttribute(Qt::WA_NoMousePropagation);
    setBackground(Shape1, Green);
    Label9 = makeLabel(new QLabel(Panel3), "Label9", QStringLiteral("100.00%"),
        makeFont(QStringLiteral("MS Sans Serif"), 5), Silver, false);

    Panel2 = makePanel("Panel2", QColor(10, 10, 27));
    // A 5-pixel bevel, lowered outside and raised inside.
    Panel2->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Panel2->setLineWidth(2);
    Panel2->setMidLineWidth(1);
    setColour(Panel2, QPalette::Light, Qt::white);
    setColour(Panel2, QPalette::Dark, QColor(160, 160, 160));
    setColour(Panel2, QPalette::Mid, QColor(10, 10, 27));
    Label5 = makeLabel(new QLabel(Panel2), "Label5", SloganAtStart, makeFont(LiSu, 8), SkyBlue, true);
    Label51 = makeLabel(new QLabel(Panel2), "Label51", SloganAtStart, makeFont(LiSu, 8), SkyBlue, true);

    Label1 = makeLabel(
        new QLabel(this), "Label1", QStringLiteral("关闭"), makeFont(YaHei, 12, true), Silver, true);
    setColour(Label1, QPalette::Window, Qt::black);
    Label1->setAlignment(Qt::AlignCenter);
    // The close label sits on the window itself, at a fixed 49 by 33 pixels.
    Label1->setFixedSize(49, 33);

    // Only these widgets reach eventFilter. Panel4, Shape1 and the labels not listed swallow
    // clicks through WA_NoMousePropagation and do nothing.
    const QList<QWidget*> clickable { Panel1, Panel2, Panel3, Label1, Label5, Label51 };
    for (QWidget* widget : clickable)
        widget->installEventFilter(this);
}

QFrame* TForm5::makePanel(const char* name, const QColor& colour)
{
    auto* panel = new QFrame(this);
    panel->setObjectName(QLatin1String(name));
    // Clicks on a panel or on a control never reach the window behind it: only bare backgrounds close.
    panel->setAttribute(Qt::WA_NoMousePropagation);
    setBackground(panel, colour);
    return panel;
}

QLabel* TForm5::makeLabel(QLabel* label, const char* name, const QString& text, const QFont& labelFont,
    const QColor& colour, bool opaque)
{
    label->setObjectName(QLatin1String(name));
    label->setAttribute(Qt::WA_NoMousePropagation); // a double-click on a label does nothing
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFont(labelFont);
    setColour(label, QPalette::WindowText, colour);
    // An opaque label copies its parent's window colour at creation, so the parent must be
    // coloured first, as makePanel does.
    if (opaque)
        setBackground(label, label->parentWidget()->palette().color(QPalette::Window));
    label->setText(text);
    autoSize(label);
    return label;
}

QTimer* TForm5::makeTimer(const char* name, int interval, void (TForm5::*handler)())
{
    auto* timer = new QTimer(this);
    timer->setObjectName(QLatin1String(name));
    // The interval is set here, but the timer only runs once FormShow starts it.
    timer->setInterval(interval);
    connect(timer, &QTimer::timeout, this, handler);
    return timer;
}

void TForm5::autoSize(QLabel* label)
{
    label->resize(textExtent(label->font(), label->text()));
}

void TForm5::setAutoText(QLabel* label, const QString& text)
{
    // An unchanged text skips setText and the resize, so the per-second calls cost nothing while
    // the text stays the same.
    if (label->text() == text)
        return;
    label->setText(text);
    autoSize(label);
}

void TForm5::setFontSize(QLabel* label, int pointSize)
{
    if (label->font().pointSize() == pointSize)
        return;
    QFont resized = label->font();
    resized.setPointSize(pointSize);
    label->setFont(resized);
    autoSize(label);
}

void TForm5::fitFont(QLabel* label, int step, FitBounds bounds)
{
    setFontSize(label, m_fitter.fit(label->font(), label->text(), step, bounds));
}

// The day's exams are refitted to the left panel, larger or smaller, whenever their text changes, so that the
// whole list always fits and stays centred.
void TForm5::fitSummary()
{
    // 20 pixels of width and 30 of height stay free. An empty summary keeps its font but is still
    // sized and centred.
    const FitBounds bounds { Panel1->width() - 20, Panel1->height() - 30 };
    if (!Label6->text().isEmpty())
        setFontSize(Label6, m_fitter.largestWithin(Label6->font(), Label6->text(), bounds));
    autoSize(Label6);
    Label6->move((Panel1->width() - Label6->width()) / 2, (Panel1->height() - Label6->height()) / 2);
}

// The shadow copies of the title, the digits and the slogan sit below and to the right by a fraction
// of the font size.
void TForm5::copyLabel(QLabel* copy, const QLabel* label, int offsetDivisor)
{
    copy->setFont(label->font());
    copy->setText(label->text());
    copy->resize(label->size());
    // Integer division: digits at 280 points over 30 sit 9 pixels off, and any size below the
    // divisor gives no offset.
    const int offset = label->font().pointSize() / offsetDivisor;
    copy->move(label->x() + offset, label->y() + offset);
}

void TForm5::placePanel2()
{
    const QSize screenSize = screen()->geometry().size();
    // On a 1920×1080 screen Panel1 ends at row 701, so Panel2 starts at 729 and is 1080 − 729 −
    // 108 = 243 pixels high.
    const int top = Panel1->geometry().bottom() + 1 + screenSize.height() / 40;
    Panel2->setGeometry(Panel1->x(), top, screenSize.width() - screenSize.width() / 20,
        screenSize.height() - top - screenSize.height() / 10);
}

void TForm5::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Restoring from a minimised state is no new show.
    if (!event->spontaneous())
        FormShow();
}

void TForm5::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide, such as minimising, leaves the timers and the keep-awake running.
    if (!event->spontaneous())
        FormHide();
}

void TForm5::closeEvent(QCloseEvent* event)
{
    // All four timers stop on any close, including the one from the close label.
    stopTimers();
    QWidget::closeEvent(event);
}

// Only double-clicks on the window's own background arrive here, because panels and labels do not
// pass mouse events up.
void TForm5::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        FormDblClick();
}

bool TForm5::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A fresh press means the next release counts as an ordinary click again.
        m_releaseEndsDoubleClick = false;
        break;
    case QEvent::MouseButtonDblClick:
        if (!isLeftButton(event))
            break;
        // The release that follows a double-click is marked so that it is not taken as a click. A
        // double-click on a filtered label is swallowed without closing.
        m_releaseEndsDoubleClick = true;
        if (watched == Panel1 || watched == Panel2 || watched == Panel3)
            Panel3DblClick();
        return true;
    case QEvent::MouseButtonRelease: {
        if (!isLeftButton(event))
            break;
        if (std::exchange(m_releaseEndsDoubleClick, false))
            return true;
        auto* widget = static_cast<QWidget*>(watched);
        // A release outside the widget, after dragging off it, is no click and goes on to the
        // default handling.
        if (!widget->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
            break;
        if (watched == Label1)
            Label1Click();
        else if (watched == Panel2 || watched == Label5 || watched == Label51)
            Timer4Timer();
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm5::FormShow()
{
    // Without a window manager the full-screen state alone leaves a small window.
    const QRect screenRect = screen()->geometry();
    setGeometry(screenRect);
    const int W = screenRect.width();
    const int H = screenRect.height();

    // Panel4, the title bar, keeps a margin of a fortieth of the screen and is a tenth of its
    // height.
    Panel4->setGeometry(W / 40, H / 40, W - W / 20, H / 10);

    const QString title = m_title();
    setAutoText(Label7, title);
    // The title fits within half the panel's width and is then centred, keeping its vertical
    // place.
    fitFont(Label7, 2, { Panel4->width() / 2, Panel4->height() - 25 });
    Label7->move((Panel4->width() - Label7->width()) / 2, Label7->y());
    copyLabel(Label8, Label7, 10);

    Panel1->setGeometry(Panel4->x(), Panel4->geometry().bottom() + 1 + H / 40, W / 5, H / 2);

    Label6->setText(summaryLines(m_fields.subject));
    fitSummary();

    // Panel3 fills the rest of the row up to Panel4's right edge, after a gap of W/40.
    const int panel3Left = Panel1->geometry().right() + 1 + W / 40;
    Panel3->setGeometry(
        panel3Left, Panel1->y(), Panel4->geometry().right() + 1 - panel3Left, Panel1->height());
    const int P3w = Panel3->width();
    const int P3h = Panel3->height();

    fitFont(Label3, 1, { P3w / 2, FitBounds().height });
    Label3->move(10, 10);

    // The digits may take two thirds of the panel's width and the height left under the caption,
    // less a quarter.
    fitFont(Label2, 3, { P3w - P3w / 3, P3h - Label3->height() - P3h / 4 });
    const int digitsTop = (P3h - Label3->height() - Label2->height()) / 2 + Label3->y() + 10;
    setFontSize(Label4, Label2->font().pointSize() / 2);
    // Digits and seconds are centred together as one line.
    Label2->move((P3w - Label2->width() - Label4->width()) / 2, digitsTop);
    copyLabel(Label21, Label2, 30);
    // The seconds follow the digits until the first refresh places them the same way.
    Label4->move(Label2->x() + Label2->width(), (Label2->height() - Label4->height()) / 2 + Label2->y());

    Shape1->setGeometry(0, P3h - P3h / 10, P3w, P3h / 10);
    setBackground(Shape1, Green);

    // The percentage is fitted to 70% of the bar's height, with its width left to the default
    // bound.
    fitFont(Label9, 1, { FitBounds().width, roundHalfEven(Shape1->height() * 0.7) });
    Label9->move((P3w - Label9->width()) / 2, Shape1->y());

    placePanel2();
    Panel2->show();
    fitFont(Label5, 2, { Panel2->width() - 50, Panel2->height() - 20 });
    // At show the slogan sits 20 pixels right of centre and 10 below it; later slogans are centred
    // exactly.
    Label5->move(
        (Panel2->width() - Label5->width()) / 2 + 20, (Panel2->height() - Label5->height()) / 2 + 10);
    copyLabel(Label51, Label5, 30);

    // The close label sits 13 pixels from the right edge and 25 from the bottom, raised above
    // every panel.
    Label1->move(W - 13 - Label1->width(), H - 25 - Label1->height());
    Label1->raise();

    // The design texts never show: the first refresh comes with the show.
    Timer1Timer();
    // The keep-awake is held before the timers start, and Timer3 renews it every thirty seconds.
    m_keepAwake.hold();
    Timer1->start();
    Timer2->start();
    Timer3->start();
    Timer4->start();
}

void TForm5::FormHide()
{
    stopTimers();
    // Clearing the flag keeps a release from before the hide from swallowing the first click after
    // the next show.
    m_releaseEndsDoubleClick = false;
    m_keepAwake.release();
}

void TForm5::stopTimers()
{
    Timer1->stop();
    Timer2->stop();
    Timer3->stop();
    Timer4->stop();
}

void TForm5::Timer1Timer()
{
    const QTime now = m_clock.now().time();
    // For 13:05:30 the second of day is 47130.
    const int secondOfDay = now.hour() * 3600 + now.minute() * 60 + now.second();
    const CountdownView view = m_refresh.refresh(m_fields, secondOfDay);

    // The summary is refitted only when its text changes.
    if (Label6->text() != view.summary) {
        Label6->setText(view.summary);
        fitSummary();
    }
    // The caption's room runs from Label3's x to the right edge of Panel3.
    setAutoText(Label3, fittedCaption(view.caption, Label3->font(), Panel3->width() - Label3->x()));
    // The bar is the panel's width times the fraction: 900 pixels at 1350 of 5400 seconds gives
    // 225.
    Shape1->resize(view.barWidth(Panel3->width()), Shape1->height());
    setBackground(Shape1, view.barColour);
    setAutoText(Label9, view.percent);
    Label9->setVisible(view.percentVisible);
    setAutoText(Label2, view.digits);
    setAutoText(Label21, view.digits);
    setAutoText(Label4, view.seconds);
    // In the day-over mode the colours and positions stay as they were, since refresh did not step
    // the colours.
    if (view.mode == CountdownMode::DayOver)
        return;

    const ColourAnimation& colours = m_refresh.colours();
    setColour(Label2, QPalette::WindowText, colours.digits());
    setColour(Label4, QPalette::WindowText, colours.digits());
    setColour(Label21, QPalette::WindowText, colours.shadow());
    setColour(Label3, QPalette::WindowText, colours.caption());

    // From here on the digits are centred alone, with the seconds to their right and centred on
    // their height. The shadow keeps its row and follows them by a thirtieth of the point size.
    Label2->move((Panel3->width() - Label2->width()) / 2, Label2->y());
    Label21->move(Label2->x() + Label2->font().pointSize() / 30, Label21->y());
    Label4->move(Label2->x() + Label2->width(), (Label2->height() - Label4->height()) / 2 + Label2->y());
    placePanel2();
    Panel2->show();
}

void TForm5::Timer2Timer()
{
    // Only new values and steps are drawn here; the labels take them at the next Timer1 tick.
    m_refresh.colours().draw(m_random);
}

void TForm5::Timer3Timer()
{
    // Renews the screen-saver inhibition; no synthetic input.
    m_keepAwake.refresh();
}

void TForm5::Timer4Timer()
{
    // Each slogan is fitted starting from 20 points, not from the size fitted to the one before.
    setFontSize(Label5, 20);
    setAutoText(Label5, Slogans::draw(m_random));
    fitFont(Label5, 2, { Panel2->width() - 60, Panel2->height() - 20 });
    Label5->move((Panel2->width() - Label5->width()) / 2, (Panel2->height() - Label5->height()) / 2);
    copyLabel(Label51, Label5, 30);
    setColour(Label5, QPalette::WindowText, Slogans::drawColour(m_random));
    setColour(Label51, QPalette::WindowText, Slogans::drawColour(m_random));
}

void TForm5::Label1Click()
{
    // close() still runs closeEvent, which stops all four timers.
    Timer1->stop();
    Timer3->stop();
    close();
}

void TForm5::FormDblClick()
{
    close();
}

void TForm5::Panel3DblClick()
{
    // Reached through eventFilter for double-clicks on any of the three main panels.
    close();
}
