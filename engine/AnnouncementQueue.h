#pragma once

#include "platform/WavFile.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <deque>

class SoundOutput;
class SpeechEngine;
class SoundLibrary;

// One step of sounding something: a sound file of the program's folder, or a text to speak.
struct SoundStep {
    enum class Kind { File, Speech };
    Kind kind = Kind::File;
    QString value;

    static SoundStep file(const QString& name) { return { Kind::File, name }; }
    static SoundStep speech(const QString& text) { return { Kind::Speech, text }; }
    bool operator==(const SoundStep&) const = default;
};

// Everything that is sounded goes through this one queue: Announcements, speech tests and the reader's reading.
// Items play one after another, each step to its end; nothing overlaps and the window keeps running meanwhile.
// Announcements play in the order they were queued and are never dropped or cut. They go ahead of waiting readings
// and speech tests, and a reading or test that is playing when an Announcement falls due is cut short (not resumed),
// so that an Announcement is never late behind a long reading. Speech is rendered on a worker thread.
class AnnouncementQueue : public QObject {
    Q_OBJECT
public:
    AnnouncementQueue(SoundOutput* output, SpeechEngine* speech, SoundLibrary* library, QObject* parent = nullptr);
    ~AnnouncementQueue() override;

    enum class Priority { Normal, Announcement };

    // Queues one item (e.g. cue then Announcement). Items of one batch (a minute pass) share the batch number:
    // when speaking fails, the rest of that batch is dropped and failed() reports it. Returns the item's id.
    int enqueue(const QList<SoundStep>& steps, int batch = 0, Priority priority = Priority::Normal);
    // A fresh batch number for a group of items.
    int newBatch();

    bool isIdle() const;
    int pendingCount() const;

signals:
    void itemStarted(int id);
    void itemFinished(int id);
    void stepStarted(const SoundStep& step);
    // A speech failure; the message is the engine's own text.
    void failed(const QString& message);
    void idle();

private:
    struct Item {
        int id = 0;
        int batch = 0;
        Priority priority = Priority::Normal;
        QList<SoundStep> steps;
    };
    struct SpeechResult {
        std::optional<PcmSound> sound;
        QString error;
    };
    void startNext();
    void interruptCurrent();
    void playStep();
    void onStepFinished();
    void onSpeechReady(const SpeechResult& result);

    SoundOutput* m_output;
    SpeechEngine* m_speech;
    SoundLibrary* m_library;
    std::deque<Item> m_items;
    bool m_busy = false;
    bool m_discardNextFinish = false; // the output's end of a sound that was cut short
    int m_stepToken = 0;              // identifies the step a speech rendering belongs to
    int m_stepIndex = 0;
    int m_nextId = 1;
    int m_nextBatch = 1;
    QThreadPool m_speechThread;
};
