#pragma once

#include "platform/SoundOutput.h"
#include "platform/WavFile.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <deque>
#include <optional>
#include <stop_token>

class Clock;
class SoundOutput;
class SpeechEngine;
class SoundLibrary;

// One step of sounding something: a sound file of the program's folder, or a text to speak.
struct SoundStep
{
    enum class Kind { File, Speech };
    Kind kind = Kind::File;
    QString value;

    static SoundStep file(const QString& name) { return { Kind::File, name }; }
    static SoundStep speech(const QString& text) { return { Kind::Speech, text }; }
    bool operator==(const SoundStep&) const = default;
};

// How an item ended. Not heard when any of its sounds was not heard (or it never played: dropped with its
// batch), else cut when one was cut short, else heard.
struct ItemReport
{
    PlayOutcome outcome = PlayOutcome::Heard;
    QString reason; // why it was cut or not heard, in Chinese
    QDateTime started; // its first sample handed to the audio server; invalid when none was
    QDateTime ended;
};

// Everything that is sounded goes through this one queue: Announcements, speech tests and the reader's
// reading. Items play one after another, each step to its end; nothing overlaps and the window keeps running
// meanwhile. Announcements play in the order they were queued and are never dropped or cut. They go ahead of
// waiting readings and speech tests, and a reading or test that is playing when an Announcement falls due is
// cut short (not resumed), so that an Announcement is never late behind a long reading.
//
// Speech is rendered on a worker thread, a piece (a sentence) at a time: the next piece of the item is
// rendered while the current one plays, never more than one ahead, so a reading of a whole book starts at
// once and holds little memory. A rendering that is no longer wanted (its item cut or cancelled) is abandoned
// at once, so the worker is free for the Announcement that cut it.
class AnnouncementQueue : public QObject
{
    Q_OBJECT
public:
    AnnouncementQueue(const Clock& clock, SoundOutput* output, SpeechEngine* speech, SoundLibrary* library,
        QObject* parent = nullptr);
    ~AnnouncementQueue() override;

    enum class Priority { Normal, Announcement };

    // Queues one item (e.g. cue then Announcement). Items of one batch (a minute pass) share the batch
    // number: when speaking fails, the rest of that batch is dropped (each reported not heard) and failed()
    // reports it. Returns the item's id.
    int enqueue(const QList<SoundStep>& steps, int batch = 0, Priority priority = Priority::Normal);
    // A fresh batch number for a group of items.
    int newBatch();
    // Ends a reading or speech test: dropped while it waits, cut short while it sounds. Announcements cannot
    // be cancelled; an unknown id is ignored.
    void cancel(int id);

    bool isIdle() const;
    // An Announcement sounding or waiting (readings and speech tests aside).
    bool hasAnnouncements() const;
    // Items sounding or waiting.
    int pendingCount() const;

    // A text as it is rendered: cut after each sentence's end (。！？；!?; or a line break, with the closing
    // marks and blanks after it), and a run longer than maxLength without one cut at its last pause (a comma,
    // a blank) or else at maxLength. Together the pieces are the text; there is always at least one.
    static QStringList speechPieces(const QString& text, int maxLength = MaxPieceLength);
    // About twenty seconds of speech, rendered in well under a second.
    static constexpr int MaxPieceLength = 100;

signals:
    void itemStarted(int id);
    // Once for every item queued: played, cut, cancelled or dropped.
    void itemFinished(int id, const ItemReport& report);
    void stepStarted(const SoundStep& step);
    // A speech failure; the message is the engine's own text.
    void failed(const QString& message);
    void idle();

private:
    struct Item
    {
        int id = 0;
        int batch = 0;
        Priority priority = Priority::Normal;
        QList<SoundStep> steps;
        ItemReport report;
    };
    // What the sounding item plays, one after another: a file step, or one piece of a speech step.
    struct Part
    {
        int step = 0;
        QString piece; // speech only
    };
    struct SpeechResult
    {
        std::optional<PcmSound> sound;
        QString error;
    };
    void startNext();
    void cutCurrent();
    void playPart();
    void render(int part);
    void renderAhead();
    void usePiece(const SpeechResult& result);
    void play(const PcmSound& sound);
    void abandonRendering();
    void onOutputStarted();
    void onOutputFinished(PlayOutcome outcome, const QString& reason);
    bool isSpeech(int part) const;
    void finishItem(Item item, PlayOutcome outcome = PlayOutcome::Heard, const QString& reason = {});

    const Clock& m_clock;
    SoundOutput* m_output;
    SpeechEngine* m_speech;
    SoundLibrary* m_library;
    std::optional<Item> m_current;
    std::deque<Item> m_waiting;
    QList<Part> m_parts; // of the current item
    int m_part = 0; // the part playing, or waiting for its rendering
    bool m_outputBusy = false; // between a play() and its finished()
    bool m_cutting = false; // the sound being stopped belongs to an item that has ended

    // The one rendering under way, and the one finished ahead of its turn.
    int m_renderingPart = -1;
    std::stop_source m_renderingStop;
    int m_renderToken = 0; // tells a rendering still wanted from an abandoned one
    std::optional<std::pair<int, SpeechResult>> m_ahead;

    int m_nextId = 1;
    int m_nextBatch = 1;
    QThreadPool m_speechThread;
};
