#include "engine/AnnouncementQueue.h"

#include "engine/SoundLibrary.h"
#include "platform/SoundOutput.h"
#include "platform/SpeechEngine.h"

#include <QtConcurrent>

AnnouncementQueue::AnnouncementQueue(SoundOutput* output, SpeechEngine* speech, SoundLibrary* library,
                                     QObject* parent)
    : QObject(parent)
    , m_output(output)
    , m_speech(speech)
    , m_library(library)
{
    // espeak-ng is not re-entrant: one worker renders every text, in order.
    m_speechThread.setMaxThreadCount(1);
    m_speechThread.setExpiryTimeout(-1);
    connect(m_output, &SoundOutput::finished, this, &AnnouncementQueue::onStepFinished);
}

AnnouncementQueue::~AnnouncementQueue()
{
    m_speechThread.waitForDone();
}

int AnnouncementQueue::newBatch()
{
    return m_nextBatch++;
}

int AnnouncementQueue::enqueue(const QList<SoundStep>& steps, int batch, Priority priority)
{
    const int id = m_nextId++;
    Item item { id, batch, priority, steps };
    if (priority == Priority::Normal) {
        m_items.push_back(item);
    } else {
        // After the Announcements already waiting, before any waiting reading or test.
        auto position = m_items.begin() + (m_busy ? 1 : 0);
        while (position != m_items.end() && position->priority == Priority::Announcement)
            ++position;
        m_items.insert(position, item);
        if (m_busy && m_items.front().priority == Priority::Normal)
            interruptCurrent();
    }
    if (!m_busy)
        startNext();
    return id;
}

void AnnouncementQueue::interruptCurrent()
{
    const int id = m_items.front().id;
    m_items.pop_front();
    ++m_stepToken; // a rendering still under way for it is thrown away
    emit itemFinished(id);
    if (m_output->isPlaying()) {
        m_discardNextFinish = true;
        m_output->stop(); // its finished() then starts the next item
    } else {
        startNext();
    }
}

bool AnnouncementQueue::isIdle() const
{
    return !m_busy && m_items.empty();
}

int AnnouncementQueue::pendingCount() const
{
    return int(m_items.size());
}

void AnnouncementQueue::startNext()
{
    if (m_items.empty()) {
        m_busy = false;
        emit idle();
        return;
    }
    m_busy = true;
    m_stepIndex = 0;
    emit itemStarted(m_items.front().id);
    playStep();
}

void AnnouncementQueue::playStep()
{
    const Item& item = m_items.front();
    if (m_stepIndex >= item.steps.size()) {
        const int id = item.id;
        m_items.pop_front();
        emit itemFinished(id);
        startNext();
        return;
    }
    const SoundStep& step = item.steps.at(m_stepIndex);
    emit stepStarted(step);
    if (step.kind == SoundStep::Kind::File) {
        m_output->play(m_library->sound(step.value));
        return;
    }
    SpeechEngine* engine = m_speech;
    const QString text = step.value;
    const int token = ++m_stepToken;
    auto* watcher = new QFutureWatcher<SpeechResult>(this);
    connect(watcher, &QFutureWatcher<SpeechResult>::finished, this, [this, watcher, token] {
        watcher->deleteLater();
        if (token == m_stepToken)
            onSpeechReady(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(&m_speechThread, [engine, text] {
        SpeechResult result;
        if (!engine || !engine->isAvailable()) {
            result.error = QStringLiteral("文字转语音不可用");
            return result;
        }
        result.sound = engine->synthesize(text, &result.error);
        return result;
    }));
}

void AnnouncementQueue::onSpeechReady(const SpeechResult& result)
{
    if (result.sound) {
        m_output->play(*result.sound);
        return;
    }
    // Speaking failed: this item and the rest of its batch (the same minute pass) end here.
    const Item failedItem = m_items.front();
    m_items.pop_front();
    if (failedItem.batch != 0) {
        std::erase_if(m_items, [&](const Item& item) { return item.batch == failedItem.batch; });
    }
    emit itemFinished(failedItem.id);
    // Carry on first: whoever shows the failure may block in a modal box.
    startNext();
    emit failed(result.error);
}

void AnnouncementQueue::onStepFinished()
{
    if (m_discardNextFinish) {
        m_discardNextFinish = false;
        startNext();
        return;
    }
    if (!m_busy || m_items.empty())
        return;
    ++m_stepIndex;
    playStep();
}
