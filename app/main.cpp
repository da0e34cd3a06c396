#include <QApplication>

#include "DeviceClient.h"
#include "ModalBoxes.h"
#include "TForm1.h"
#include "settings/RunningMark.h"
#include "settings/SettingsFile.h"

int main(int argc, char* argv[]) {
    const settings::RunningMark runningMark;  // the setup asks to close us before replacing files
    QApplication application(argc, argv);

    QtModalBoxes boxes;
    DeviceClient deviceClient(boxes);
    const auto protector = settings::makePlatformProtector();

    TForm1 window({boxes, deviceClient, *protector, &settings::configPath});
    Form1 = &window;
    window.show();
    application.exec();

    Form1 = nullptr;
    return 0;  // whatever happened, including a failed save
}
