// Runs the pre-flight check with text to speech chosen, on a worker thread as the program does, and prints
// one line per result: level (0 pass, 1 warning, 2 failure), title and message, separated by tabs.
#include "plan/Preflight.h"
#include "platform/EspeakSpeech.h"

#include <QGuiApplication>
#include <QTextStream>
#include <QtConcurrent>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    EspeakSpeech speech;
    PreflightRequest request;
    request.speechChosen = true;
    request.speech = &speech;
    request.now = QDateTime::currentDateTime();
    const QList<CheckResult> results = QtConcurrent::run(runPreflight, request).result();
    QTextStream out(stdout);
    for (const CheckResult& result : results)
        out << int(result.level) << '\t' << result.title << '\t' << result.message << '\n';
    return 0;
}
