#pragma once
// Fakes for what the window talks to: boxes that record instead of showing,
// a transport that records requests, and a settings file in a temporary folder.

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ModalBoxes.h"
#include "TForm1.h"

struct ShownBox {
    enum class Kind { Plain, System, Error } kind;
    QString text;
    QString caption;  // system boxes only
    ModalBoxes::Icon icon = ModalBoxes::Icon::None;
    ModalBoxes::Buttons buttons = ModalBoxes::Buttons::Ok;
};

class RecordingBoxes : public ModalBoxes {
public:
    std::vector<ShownBox> shown;
    Answer nextAnswer = Answer::Ok;
    std::function<void()> whileShown;  // runs as if the operator acted while a box is open

    void showPlain(const QString& text) override { record({ShownBox::Kind::Plain, text, {}}); }
    Answer showSystem(const QString& text, const QString& caption, Icon icon,
                      Buttons buttons) override {
        record({ShownBox::Kind::System, text, caption, icon, buttons});
        return nextAnswer;
    }
    void showError(const QString& text) override { record({ShownBox::Kind::Error, text, {}}); }

    QStringList texts() const {
        QStringList result;
        for (const auto& box : shown) result << box.text;
        return result;
    }

private:
    void record(ShownBox box) {
        shown.push_back(std::move(box));
        if (whileShown) whileShown();
    }
};

struct SentRequest {
    std::string method;  // "POST" or "PUT"
    commands::ParamList paramList;
    std::string path;
    std::string deviceIp;
};

class RecordingTransport : public commands::DeviceTransport {
public:
    std::vector<SentRequest> sent;
    std::string answer = "{\"success\":true}";
    bool throwOnSend = false;

    std::string devicePost(const commands::ParamList& paramList, const std::string& path,
                           const std::string& deviceIp) override {
        return record("POST", paramList, path, deviceIp);
    }
    std::string devicePut(const commands::ParamList& paramList, const std::string& path,
                          const std::string& deviceIp) override {
        return record("PUT", paramList, path, deviceIp);
    }

private:
    std::string record(const char* method, const commands::ParamList& paramList,
                       const std::string& path, const std::string& deviceIp) {
        if (throwOnSend) throw std::runtime_error("transport broke");
        sent.push_back({method, paramList, path, deviceIp});
        return answer;
    }
};

// Passwords kept as they are, with a marker, so tests can see what was protected.
class MarkingProtector : public settings::PasswordProtector {
public:
    std::string protect(const std::string& password) override { return "sealed:" + password; }
    std::optional<std::string> unprotect(const std::string& stored) override {
        if (stored.rfind("broken:", 0) == 0) return std::nullopt;
        if (stored.rfind("sealed:", 0) == 0) return stored.substr(7);
        return stored;
    }
};

// One window with recording fakes and config.ini in its own temporary folder.
struct WindowFixture {
    QTemporaryDir folder;
    RecordingBoxes boxes;
    RecordingTransport transport;
    MarkingProtector protector;
    std::unique_ptr<TForm1> window;

    std::string configFile() const { return QDir(folder.path()).filePath("config.ini").toStdString(); }

    // Opens the window on the recording transport, or on another one given here.
    TForm1& open(commands::DeviceTransport* otherTransport = nullptr) {
        commands::DeviceTransport& used = otherTransport ? *otherTransport : transport;
        window = std::make_unique<TForm1>(
            TForm1Services{boxes, used, protector, [this] { return configFile(); }});
        return *window;
    }

    template <typename Widget>
    Widget* control(const char* name) const {
        return window->findChild<Widget*>(QString::fromLatin1(name));
    }
    QLineEdit* field(const char* name) const { return control<QLineEdit>(name); }
    QCheckBox* box(const char* name) const { return control<QCheckBox>(name); }
    QString log() const { return window->messageBox->toPlainText(); }
};
