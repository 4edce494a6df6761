/*
 * Window that switches the room service on or off for a chosen port and shows how rooms reach it.
 * The check box and the Apply button both run applyChoice(), which first stores the choice in the
 * settings file and then passes it to RoomService. The service's statusChanged and clientsChanged
 * signals drive showStatus() for the status line. statusChanged also drives showAddresses(), which
 * rebuilds the rows of QR code and address; those rows are rebuilt each time the window is shown
 * as well.
 */
#include "rooms/RoomScreenWindow.h"

#include "platform/MessageService.h"
#include "platform/ProgramError.h"
#include "rooms/RoomAddresses.h"
#include "rooms/RoomService.h"
#include "settings/SettingsFile.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

RoomScreenWindow::RoomScreenWindow(RoomService& service, IniFile& settings, MessageService& messages, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_service(service)
    , m_settings(settings)
    , m_messages(messages)
{
    setObjectName(QStringLiteral("RoomScreenWindow"));
    setWindowTitle(QStringLiteral("教室屏幕"));
    resize(560, 640);

    auto* intro = new QLabel(QStringLiteral(
        "各考场的电脑或大屏在浏览器中打开下面的地址，即可显示与本机同步的考试倒计时；点击页面可全屏显示。"
        "各考场电脑须与本机在同一局域网内，无需安装任何软件。"), this);
    intro->setWordWrap(true);

    CheckBox1 = new QCheckBox(QStringLiteral("开启教室屏幕"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setRange(1, 65535);
    SpinEdit1->setAccessibleName(QStringLiteral("端口"));
    Button1 = new QPushButton(QStringLiteral("应用"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setTextInteractionFlags(Qt::TextSelectableByMouse);

    const SettingsFile::RoomScreen stored = SettingsFile::readRoomScreen(m_settings);
    // Set before the connections below, so loading the stored choice does not run applyChoice().
    CheckBox1->setChecked(stored.enabled);
    SpinEdit1->setValue(stored.port);

    auto* controls = new QHBoxLayout;
    controls->addWidget(CheckBox1);
    controls->addStretch();
    controls->addWidget(new QLabel(QStringLiteral("端口："), this));
    controls->addWidget(SpinEdit1);
    controls->addWidget(Button1);

    // Created without a parent; the scroll area takes ownership through setWidget().
    Addresses = new QWidget;
    Addresses->setObjectName(QStringLiteral("Addresses"));
    m_rows = new QVBoxLayout(Addresses);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(Addresses);
    scroll->setWidgetResizable(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(controls);
    layout->addWidget(Label1);
    layout->addWidget(scroll, 1);

    // Toggling applies at once. A new port takes effect only through Apply or the next toggle.
    connect(CheckBox1, &QCheckBox::toggled, this, &RoomScreenWindow::applyChoice);
    connect(Button1, &QPushButton::clicked, this, &RoomScreenWindow::applyChoice);
    // Addresses exist only while the service listens, so a status change rebuilds them. A change
    // in the client count alters only the status text.
    connect(&m_service, &RoomService::statusChanged, this, [this] {
        showStatus();
        showAddresses();
    });
    connect(&m_service, &RoomService::clientsChanged, this, &RoomScreenWindow::showStatus);
    // Addresses are not built here; showEvent() builds them when the window first appears.
    showStatus();
}

void RoomScreenWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The computer may have joined or left a network since.
    showAddresses();
}

void RoomScreenWindow::applyChoice()
{
    // The spin box range is 1..65535, so the quint16 cast below keeps the port unchanged.
    const SettingsFile::RoomScreen choice { CheckBox1->isChecked(), SpinEdit1->value() };
    try {
        SettingsFile::storeRoomScreen(m_settings, choice);
    } catch (const ProgramError& error) {
        // Not kept for the next start, but applied now: the rooms are served today all the same.
        m_messages.error(error.message());
    }
    // Runs whether or not the settings could be stored.
    m_service.apply(choice.enabled, quint16(choice.port));
}

void RoomScreenWindow::showStatus()
{
    switch (m_service.status()) {
    case RoomService::Status::Off:
        Label1->setText(QStringLiteral("教室屏幕未开启。"));
        break;
    case RoomService::Status::Starting:
        Label1->setText(QStringLiteral("正在开启……"));
        break;
    case RoomService::Status::Listening:
        Label1->setText(QStringLiteral("教室屏幕已开启（端口 %1），正在显示的考场：%2 个。")
                            .arg(m_service.port())
                            .arg(m_service.clients()));
        break;
    case RoomService::Status::Failed:
        Label1->setText(QStringLiteral("教室屏幕未能开启：") + m_service.failure()
            + QStringLiteral("广播不受影响。"));
        break;
    }
}

void RoomScreenWindow::showAddresses()
{
    // Empties the list, stretch included; a stretch item has no widget, and deleting a null
    // pointer does nothing.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // While the service does not listen, the list holds only the stretch.
    if (m_service.status() != RoomService::Status::Listening) {
        m_rows->addStretch();
        return;
    }
    const QList<QUrl> addresses = roomAddresses(m_service.port());
    if (addresses.isEmpty()) {
        auto* none = new QLabel(
            QStringLiteral("本机没有连接局域网，考场无法访问。请连接网络后再打开本窗口。"), Addresses);
        none->setWordWrap(true);
        m_rows->addWidget(none);
    }
    for (const QUrl& address : addresses) {
        auto* row = new QWidget(Addresses);
        auto* rowLayout = new QHBoxLayout(row);
        auto* code = new QLabel(row);
        // A text that cannot be encoded gives a null image, and the label then shows nothing.
        code->setPixmap(QPixmap::fromImage(qrCode(address.toString(), 4)));
        auto* text = new QLabel(address.toString(), row);
        text->setObjectName(QStringLiteral("Address"));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont large = text->font();
        // Integer scaling: for example, 9 points become 13.
        large.setPointSize(large.pointSize() * 3 / 2);
        large.setBold(true);
        text->setFont(large);
        rowLayout->addWidget(code);
        rowLayout->addWidget(text, 1);
        m_rows->addWidget(row);
    }
    // Keeps the rows together at the top of the scroll area.
    m_rows->addStretch();
}
