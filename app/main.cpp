#include "app/AppServices.h"
#include "app/MessageBoxService.h"
#include "app/ProgramWindows.h"
#include "platform/Clock.h"
#include "platform/EspeakSpeech.h"
#include "platform/PulseSoundOutput.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QScreen>
#include <QTranslator>

namespace {

// Centred on the desktop (all monitors together), never left of or above its top-left corner.
void centreOnDesktop(QWidget& window)
{
    const QRect desktop = window.screen()->virtualGeometry();
    const QSize size = window.frameGeometry().size();
    window.move(std::max(desktop.left(), desktop.center().x() - size.width() / 2),
        std::max(desktop.top(), desktop.center().y() - size.height() / 2));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    nameApplication();

    // Message-box buttons, file dialogs and context menus speak Chinese like the rest of the program.
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    // One copy per user, decided before the audio output and the windows exist: two would sound twice.
    SingleInstance instance(SingleInstance::userFolder());
    if (MessageBoxService refusal; !claimOnlyCopy(instance, refusal))
        return 0;

    SystemClock clock;
    MessageBoxService messages;
    PulseSoundOutput output;
    EspeakSpeech speech;
    // A program folder that cannot be written (an installed package) sends the user's files to the data
    // folder.
    const AppServices services { ProgramFolders::decide(QCoreApplication::applicationDirPath()), &clock,
        &messages, &output, &speech };

    ProgramWindows windows(app, services);
    windows.answerLaterStarts(instance);
    centreOnDesktop(windows.form1);
    windows.form1.show();
    return app.exec();
}
