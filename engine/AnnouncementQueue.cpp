/*
 * Plays one queue of sound items, each split into parts (a file step, or one piece of a speech
 * step) that go to the output one at a time. Each finished() from the output moves to the next
 * part, and the last part's end finishes the item and starts the next waiting one. Speech pieces
 * are rendered on a one-thread pool, at most one ahead of the part playing, and a token tells a
 * wanted result from an abandoned one. Every item, whether played, cut, cancelled or dropped, ends
 * through finishItem, which stamps its end and emits itemFinished.
 */
#include "engine/AnnouncementQueue.h"

#include "engine/SoundLibrary.h"
#include "platform/Clock.h"
#include "platform/SoundOutput.h"
#include "platform/SpeechEngine.h"

#include <QtConcurrent>

#include <algorithm>

namespace {

// A piece is cut after any of these, full-width or ASCII, and after line or paragraph separators.
bool endsSentence(QChar c)
{
    switch (c.unicode()) {
    case u'。':
    case u'！':
    case u'？':
    case u'；':
    case u'!':
    case u'?':
    case u';':
    case u'\n':
    case u'\r':
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// Marks that belong to the sentence they follow: closing quotes and brackets.
bool closesSentence(QChar c)
{
    switch (c.unicode()) {
    case u'”':
    case u'’':
    case u'」':
    case u'』':
    case u'）':
    case u'】':
    case u'》':
    case u'"':
    case u'\'':
    case u')':
    case u']':
        return true;
    default:
        return false;
    }
}

// Pauses are where an over-long run is cut when no sentence ends within the bound.
bool pausesSpeech(QChar c)
{
    switch (c.unicode()) {
    case u'，':
    case u',':
    case u'、':
    case u'：':
    case u':':
        return true;
    default:
        return c.isSpace();
    }
}

const QString Stopped = QStringLiteral("已停止");

// An item's outcome is the worst of its sounds' (not heard, then cut, then heard), with the first reason for
// it.
void noteOutcome(ItemReport& report, PlayOutcome outcome, const QString& reason)
{
    // Only a strictly worse rank replaces the stored outcome, so with equal ranks the first reason
    // stays.
    const auto rank = [](PlayOutcome o) {
        return o == PlayOutcome::NotHeard ? 2 : o == PlayOutcome::Cut ? 1 : 0;
    };
    if (rank(outcome) > rank(report.outcome)) {
        report.outcome = outcome;
        report.reason = reason;
    }
}

} // namespace

AnnouncementQueue::AnnouncementQueue(
    const Clock& clock, SoundOutput* output, SpeechEngine* speech, SoundLibrary* library, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_output(output)
    , m_speech(speech)
    , m_library(library)
{
    // espeak-ng is not re-entrant: one worker renders every text, in order.
    m_speechThread.setMaxThreadCount(1);
    // An expiry of -1 keeps the one worker thread alive while idle, so every rendering runs on
    // that same thread.
    m_speechThread.setExpiryTimeout(-1);
    connect(m_output, &SoundOutput::started, this, &AnnouncementQueue::onOutputStarted);
    connect(m_output, &SoundOutput::finished, this, &AnnouncementQueue::onOutputFinished);
}

AnnouncementQueue::~AnnouncementQueue()
{
    // Stopping first lets a synthesis under way see its stop request; waiting then keeps the
    // worker from running on after the queue is gone.
    abandonRendering();
    m_speechThread.waitForDone();
}

QStringList AnnouncementQueue::speechPieces(const QString& text, int maxLength)
{
    QStringList pieces;
    const qsizetype size = text.size();
    qsizetype start = 0;
    // The do-while gives an empty text one empty piece. Example with maxLength 100: "好。再见" stops
    // at the mark (index 1), ends the piece at 2 as "好。", then takes "再见" to the end.
    do {
        const qsizetype limit = std::min(size, start + maxLength);
        qsizetype end = start;
        while (end < limit && !endsSentence(text.at(end)))
            ++end;
        if (end < limit) {
            // The sentence's own end, and what closes it, stay with it (within the bound).
            ++end;
            // The end - start bound keeps a piece at most maxLength long even with trailing marks.
            while (end < size && end - start < maxLength
                && (endsSentence(text.at(end)) || closesSentence(text.at(end)) || text.at(end).isSpace()))
                ++end;
        } else if (limit < size) {
            // No sentence ends within the bound: cut after its last pause in the second half, else at the
            // bound.
            qsizetype pause = limit;
            // Example, start 0 and maxLength 100: the walk runs down from 100 while above 50; a
            // pause mark just before the cut point ends the piece there, and if none is found the
            // piece ends at the bound.
            while (pause > start + maxLength / 2 && !pausesSpeech(text.at(pause - 1)))
                --pause;
            if (pause > start + maxLength / 2)
                end = pause;
            else if (text.at(end - 1).isHighSurrogate() && end - 1 > start)
                --end; // never between the halves of one character
        }
        pieces << text.mid(start, end - start);
        start = end;
    } while (start < size);
    return pieces;
}

int AnnouncementQueue::newBatch()
{
    // Batch numbers start at 1; batch 0 marks an item with no batch, which never drags others down
    // when it fails.
    return m_nextBatch++;
}

int AnnouncementQueue::enqueue(const QList<SoundStep>& steps, int batch, Priority priority)
{
    const int id = m_nextId++;
    Item item { id, batch, priority, steps, {} };
    // Normal items go to the back; an Announcement is placed after the waiting Announcements and
    // cuts a Normal item that is sounding, but never another Announcement.
    if (priority == Priority::Normal) {
        m_waiting.push_back(item);
    } else {
        // After the Announcements already waiting, before any waiting reading or test.
        auto position = m_waiting.begin();
        while (position != m_waiting.end() && position->priority == Priority::Announcement)
            ++position;
        m_waiting.insert(position, item);
        if (m_current && m_current->priority == Priority::Normal)
            cutCurrent();
    }
    // startNext does nothing while an item sounds or a cut is still stopping, so this only starts
    // the item when the queue was idle.
    startNext();
    return id;
}

void AnnouncementQueue::cancel(int id)
{
    if (m_current && m_current->id == id) {
        // A sounding Announcement is left to play; the return keeps the waiting list untouched.
        if (m_current->priority == Priority::Normal)
            cutCurrent();
        return;
    }
    const auto item
        = std::find_if(m_waiting.begin(), m_waiting.end(), [id](const Item& i) { return i.id == id; });
    // An unknown id or a waiting Announcement is ignored.
    if (item == m_waiting.end() || item->priority == Priority::Announcement)
        return;
    const Item cancelled = *item;
    m_waiting.erase(item);
    // A waiting item never played, yet it is reported Cut with the stopped reason.
    finishItem(cancelled, PlayOutcome::Cut, Stopped);
}

// Ends the current item at once: its rendering is abandoned and its sound stopped; the next item starts when
// the output confirms the stop.
void AnnouncementQueue::cutCurrent()
{
    abandonRendering();
    const Item cut = *m_current;
    m_current.reset();
    m_parts.clear();
    // While sound is playing, m_cutting holds startNext back until the output reports the stop;
    // when only a rendering was awaited, the next item starts at once below.
    if (m_outputBusy) {
        m_cutting = true;
        m_output->stop();
    }
    finishItem(cut, PlayOutcome::Cut, Stopped);
    startNext();
}

bool AnnouncementQueue::isIdle() const
{
    // A pending cut counts as busy, since the stopped sound has not yet finished.
    return !m_current && !m_cutting && m_waiting.empty();
}

bool AnnouncementQueue::hasAnnouncements() const
{
    const auto isAnnouncement = [](const Item& item) { return item.priority == Priority::Announcement; };
    return (m_current && isAnnouncement(*m_current))
        || std::any_of(m_waiting.begin(), m_waiting.end(), isAnnouncement);
}

int AnnouncementQueue::pendingCount() const
{
    return int(m_waiting.size()) + (m_current ? 1 : 0);
}

void AnnouncementQueue::startNext()
{
    if (m_current || m_cutting)
        return;
    // idle is emitted every time nothing waits, including after each last item.
    if (m_waiting.empty()) {
        emit idle();
        return;
    }
    m_current = m_waiting.front();
    m_waiting.pop_front();
    m_parts.clear();
    // Example: steps [file cue, speech "A。B。"] give parts (0, empty), (1, "A。"), (1, "B。").
    for (int step = 0; step < m_current->steps.size(); ++step) {
        const SoundStep& s = m_current->steps.at(step);
        if (s.kind == SoundStep::Kind::File) {
            m_parts.append(Part { step, {} });
            continue;
        }
        for (const QString& piece : speechPieces(s.value))
            m_parts.append(Part { step, piece });
    }
    m_part = 0;
    emit itemStarted(m_current->id);
    playPart();
}

bool AnnouncementQueue::isSpeech(int part) const
{
    // Only valid while an item is current.
    return m_current->steps.at(m_parts.at(part).step).kind == SoundStep::Kind::Speech;
}

void AnnouncementQueue::playPart()
{
    if (m_part >= m_parts.size()) {
        const Item played = *m_current;
        m_current.reset();
        m_parts.clear();
        finishItem(played);
        startNext();
        return;
    }
    const int step = m_parts.at(m_part).step;
    // stepStarted fires once per step, at its first part.
    if (m_part == 0 || m_parts.at(m_part - 1).step != step)
        emit stepStarted(m_current->steps.at(step));
    if (!isSpeech(m_part)) {
        play(m_library->sound(m_current->steps.at(step).value));
        return;
    }
    // A piece rendered ahead plays now; otherwise a new rendering starts unless this part's
    // rendering is already under way.
    if (m_ahead && m_ahead->first == m_part) {
        const SpeechResult result = std::move(m_ahead->second);
        m_ahead.reset();
        usePiece(result);
    } else if (m_renderingPart != m_part) {
        render(m_part);
    } // else its rendering is under way and plays when done
}

void AnnouncementQueue::play(const PcmSound& sound)
{
    // Stays true until onOutputFinished, which cutCurrent checks before stopping the output.
    m_outputBusy = true;
    m_output->play(sound);
    renderAhead();
}

// While one part plays, the next piece of speech is rendered, so that it follows without a pause.
void AnnouncementQueue::renderAhead()
{
    const int next = m_part + 1;
    // Renders ahead only when no rendering runs and none is stored, so at most one piece waits
    // ready.
    if (m_renderingPart < 0 && !m_ahead && next < m_parts.size() && isSpeech(next))
        render(next);
}

void AnnouncementQueue::render(int part)
{
    // Each rendering takes a new token, and abandonRendering bumps it, so a result whose token no
    // longer matches is dropped on arrival.
    const int token = ++m_renderToken;
    m_renderingPart = part;
    m_renderingStop = std::stop_source();
    SpeechEngine* engine = m_speech;
    const QString text = m_parts.at(part).piece;
    const std::stop_token stop = m_renderingStop.get_token();
    // The watcher is parented to the queue and deletes itself once its result is handled.
    auto* watcher = new QFutureWatcher<SpeechResult>(this);
    connect(watcher, &QFutureWatcher<SpeechResult>::finished, this, [this, watcher, token, part] {
        watcher->deleteLater();
        if (token != m_renderToken)
            return;
        m_renderingPart = -1;
        // A result for the current part plays now; one for the next part is kept for playPart.
        if (part == m_part)
            usePiece(watcher->result());
        else
            m_ahead.emplace(part, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(&m_speechThread, [engine, text, stop] {
        SpeechResult result;
        // The stop is checked before synthesis starts and also handed to the engine to end it
        // early.
        if (stop.stop_requested())
            return result;
        if (!engine || !engine->isAvailable()) {
            result.error = QStringLiteral("文字转语音不可用");
            return result;
        }
        result.sound = engine->synthesize(text, &result.error, stop);
        return result;
    }));
}

void AnnouncementQueue::abandonRendering()
{
    m_renderingStop.request_stop();
    ++m_renderToken;
    m_renderingPart = -1;
    m_ahead.reset();
}

void AnnouncementQueue::usePiece(const SpeechResult& result)
{
    if (result.sound) {
        play(*result.sound);
        return;
    }
    // Speaking failed: this item and the rest of its batch (the same minute pass) end here.
    abandonRendering();
    const Item failedItem = *m_current;
    m_current.reset();
    m_parts.clear();
    const QString reason = QStringLiteral("语音合成失败：") + result.error;
    finishItem(failedItem, PlayOutcome::NotHeard, reason);
    // stable_partition keeps the order of the items that stay; dropped items are copied out before
    // erasing so each can be reported not heard.
    if (failedItem.batch != 0) {
        const auto dropped = std::stable_partition(m_waiting.begin(), m_waiting.end(),
            [&](const Item& item) { return item.batch != failedItem.batch; });
        const std::vector<Item> droppedItems(dropped, m_waiting.end());
        m_waiting.erase(dropped, m_waiting.end());
        for (const Item& item : droppedItems)
            finishItem(item, PlayOutcome::NotHeard, reason);
    }
    // Carry on first: whoever shows the failure may block in a modal box.
    startNext();
    // failed comes after startNext so a blocking handler does not hold up the next item.
    emit failed(result.error);
}

void AnnouncementQueue::onOutputStarted()
{
    // The start is stamped only once per item, and not for the stopping sound of a cut item.
    if (m_current && !m_cutting && !m_current->report.started.isValid())
        m_current->report.started = m_clock.now();
}

void AnnouncementQueue::onOutputFinished(PlayOutcome outcome, const QString& reason)
{
    m_outputBusy = false;
    // This finish belongs to a cut item already reported; its outcome is ignored.
    if (m_cutting) {
        m_cutting = false;
        startNext();
        return;
    }
    // A finish with no sounding item is ignored.
    if (!m_current)
        return;
    noteOutcome(m_current->report, outcome, reason);
    ++m_part;
    playPart();
}

void AnnouncementQueue::finishItem(Item item, PlayOutcome outcome, const QString& reason)
{
    noteOutcome(item.report, outcome, reason);
    // Every report's end is stamped here, whatever the outcome.
    item.report.ended = m_clock.now();
    emit itemFinished(item.id, item.report);
}
