#pragma once

#include <QWidget>

class IniFile;
class MessageService;
class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QVBoxLayout;
class RoomService;

// "教室屏幕": switches the room screens' service on and off and sets its port (both kept in auto.ini), says
// whether it runs and how many rooms follow it, and shows the addresses rooms open, each with a QR code.
class RoomScreenWindow : public QWidget
{
    Q_OBJECT
public:
    RoomScreenWindow(RoomService& service, IniFile& settings, MessageService& messages, QWidget* parent = nullptr);

    QCheckBox* CheckBox1 = nullptr; // "开启教室屏幕"
    QSpinBox* SpinEdit1 = nullptr; // the port
    QPushButton* Button1 = nullptr; // "应用"
    QLabel* Label1 = nullptr; // what the service is doing
    QWidget* Addresses = nullptr; // one row per address: the QR code and the address

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The window's choice, stored and applied.
    void applyChoice();
    void showStatus();
    void showAddresses();

    RoomService& m_service;
    IniFile& m_settings;
    MessageService& m_messages;
    QVBoxLayout* m_rows = nullptr;
};
