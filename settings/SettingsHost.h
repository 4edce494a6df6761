#pragma once

class AnnouncementQueue;
class ProgramFolders;
class MessageService;
class SpeechEngine;
struct BroadcastFields;

// What the settings window needs of the main window: its shared fields and the few actions that must look exactly
// like the main window's own (a voice radio button click, the title, the recorded-instructions player).
class SettingsHost {
public:
    virtual ~SettingsHost() = default;
    virtual BroadcastFields& fields() = 0;
    virtual const ProgramFolders& folders() const = 0;
    // As a click on the voice bar's radio button of this code: checks it and sets nsound, s1..s8 and ftts.
    virtual void selectVoice(int code) = 0;
    // Rebuilds the main window's title from a school name.
    virtual void buildTitle(const QString& schoolName) = 0;
    // The settings window has released "beforeexam.wav": show "播放考试须知" and reopen the player if it exists.
    virtual void reopenInstructions() = 0;
    virtual AnnouncementQueue& queue() = 0;
    virtual SpeechEngine* speech() = 0; // nullptr or unavailable when there is no speech engine
    virtual MessageService& messages() = 0;
};
