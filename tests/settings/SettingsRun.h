#pragma once

#include "engine/Catalogue.h"
#include "engine/ExamRun.h"
#include "platform/IniFile.h"
#include "settings/SettingsFile.h"
#include "settings/TForm3.h"
#include "support/FakeAudio.h"
#include "support/FakeServices.h"

// The exam run the settings window works on, on fakes in a program folder, noting what the window asks of it:
// the voices it selects, the titles it sets and how often it released the instructions' player.
class SettingsRun final
{
public:
    explicit SettingsRun(const QString& programDir, bool speechAvailable = true)
        : SettingsRun(ProgramFolders::portable(programDir), speechAvailable)
    {
    }
    explicit SettingsRun(ProgramFolders folders, bool speechAvailable = true)
        : run(std::move(folders), m_clock, &m_output, speechAvailable ? &speechEngine : nullptr)
    {
        QObject::connect(&run, &ExamRun::voiceSelected, [this](int code) {
            if (m_noting)
                selectedVoices << code;
        });
        QObject::connect(&run, &ExamRun::titleChanged, [this](const QString& title) { titles << title; });
    }

    // Start-up's reading of auto.ini and its voice selection.
    void startUp()
    {
        const Quiet quiet(this);
        SettingsFile::startUp(IniFile(SettingsFile::path(run.folders().writeDir())), run);
    }
    // A voice chosen on the main window's voice bar.
    void selectVoice(int code)
    {
        const Quiet quiet(this);
        run.selectVoice(code);
    }

    // A settings window on the run, as the main window's "设置" makes it.
    TForm3* newForm()
    {
        auto* form = new TForm3(run, messagesShown);
        QObject::connect(form, &TForm3::instructionsReleased, [this] { ++instructionsReopened; });
        return form;
    }

    BroadcastFields& fields() { return run.fields(); }
    AnnouncementQueue& queue() { return run.queue(); }

    QList<int> selectedVoices;
    QStringList titles;
    int instructionsReopened = 0;
    FakeMessages messagesShown;

private:
    // What the test itself sets up is not noted as the window's doing.
    struct Quiet
    {
        explicit Quiet(SettingsRun* r)
            : r(r)
        {
            r->m_noting = false;
        }
        ~Quiet() { r->m_noting = true; }
        SettingsRun* r;
    };
    bool m_noting = true;
    FakeClock m_clock;
    FakeSoundOutput m_output;

public:
    FakeSpeechEngine speechEngine;
    ExamRun run;
};
