/*
 * Implements SettingsHost over a program folder, using fake audio, speech and messages, so the
 * settings window can run without the main window. selectVoice, buildTitle and reopenInstructions
 * record each call in the public fields for tests to check, and selectVoice also applies the voice
 * set. startUp reads auto.ini and then selects voices, the way start-up does.
 */
#pragma once

#include "engine/AnnouncementQueue.h"
#include "engine/Catalogue.h"
#include "engine/Fields.h"
#include "engine/SoundLibrary.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolders.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsHost.h"
#include "support/FakeAudio.h"
#include "support/FakeServices.h"

// The main window as the settings window sees it, with start-up's state for a program folder.
class FakeSettingsHost final : public SettingsHost
{
public:
    // Treats the given folder as a portable program folder.
    explicit FakeSettingsHost(const QString& programDir, bool speechAvailable = true)
        : FakeSettingsHost(ProgramFolders::portable(programDir), speechAvailable)
    {
    }
    // Members are initialized in declaration order. speechEngine and m_output are declared above
    // m_library and m_queue, so both exist before the queue is handed pointers to them, and
    // m_folders is set before m_library reads its sound folders.
    explicit FakeSettingsHost(ProgramFolders folders, bool speechAvailable = true)
        : m_folders(std::move(folders))
        , m_speechAvailable(speechAvailable)
        , m_library(m_folders.soundDirs())
        , m_queue(&m_output, &speechEngine, &m_library)
    {
        m_fields.s0 = QStringLiteral("ringing.wav");
        m_fields.s00 = QStringLiteral("whistling.wav");
    }

    // Start-up's reading of auto.ini and its voice selection.
    void startUp()
    {
        // auto.ini is read from the write folder, and the voice set is then chosen from the nsound
        // value just loaded.
        SettingsFile::loadAtStartup(IniFile(SettingsFile::path(m_folders.writeDir())), m_fields);
        Catalogue::selectVoiceSet(m_fields, m_fields.nsound);
    }

    BroadcastFields& fields() override { return m_fields; }
    const ProgramFolders& folders() const override { return m_folders; }
    void selectVoice(int code) override
    {
        // The code is recorded before it is applied, so selectedVoices lists every request in
        // order, including repeats.
        selectedVoices << code;
        Catalogue::selectVoiceSet(m_fields, code);
    }
    void buildTitle(const QString& schoolName) override { titles << schoolName; }
    void reopenInstructions() override { ++instructionsReopened; }
    AnnouncementQueue& queue() override { return m_queue; }
    // Returns null when speech is unavailable, so the window can be tested as it behaves without a
    // speech engine.
    SpeechEngine* speech() override { return m_speechAvailable ? &speechEngine : nullptr; }
    MessageService& messages() override { return messagesShown; }

    FakeSpeechEngine speechEngine;
    QList<int> selectedVoices;
    QStringList titles;
    int instructionsReopened = 0;
    FakeMessages messagesShown;

private:
    ProgramFolders m_folders;
    bool m_speechAvailable;
    BroadcastFields m_fields;
    FakeSoundOutput m_output;
    SoundLibrary m_library;
    AnnouncementQueue m_queue;
};
