// The scan dialog, offscreen, against a made-up site on a loopback /24:
// hosts listed as they answer, Stop and closing, the ranges it refuses
// before scanning, the subnets of an empty field (from made-up adapters
// only), and the hosts it hands to the list. Nothing here scans anything
// but loopback.

#include "ScanDialog.h"

#include "discoverytest/LoopbackSite.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using discoverytest::LoopbackSite;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::vector<discovery::LocalAdapter> noAdapters()
{
    return {};
}

std::string lighttpd404()
{
    return discoverytest::httpAnswer("HTTP/1.1 404 Not Found", "Server: lighttpd\r\n", "");
}

std::string terminalJson()
{
    return discoverytest::httpAnswer("HTTP/1.1 200 OK", "Content-Type: application/json\r\n",
                                     "{\"success\":false,\"msg\":\"no such route\"}");
}

struct Row {
    QString ip;
    QString found;
    bool checked = false;
    bool operator==(const Row&) const = default;
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.ip.toStdString() << " | " << row.found.toStdString() << (row.checked ? " [x]" : " [ ]");
}

class ScanDialogTest : public ::testing::Test {
protected:
    // A dialog that asks the site's port and knows no adapters of this computer.
    std::unique_ptr<ScanDialog> dialogFor(const LoopbackSite& site, ScanDialog::AdapterLister adapters = noAdapters)
    {
        auto dialog = std::make_unique<ScanDialog>(nullptr, std::move(adapters));
        discovery::ScanOptions options;
        options.port = site.port();
        options.connectTimeout = discovery::kWindowConnectTimeout;
        dialog->setScanOptions(options);
        dialog->show();
        return dialog;
    }

    template <typename Widget>
    static Widget* control(const ScanDialog& dialog, const char* name)
    {
        auto* widget = dialog.findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    static QPushButton* startButton(const ScanDialog& dialog) { return control<QPushButton>(dialog, "startScanButton"); }
    static QString status(const ScanDialog& dialog) { return control<QLabel>(dialog, "scanStatusLabel")->text(); }

    static void typeRanges(const ScanDialog& dialog, const std::string& text)
    {
        control<QPlainTextEdit>(dialog, "rangeEdit")->setPlainText(QString::fromStdString(text));
    }

    static std::vector<Row> rows(const ScanDialog& dialog)
    {
        const auto* table = control<QTableWidget>(dialog, "foundTable");
        std::vector<Row> rows;
        for (int row = 0; row < table->rowCount(); ++row) {
            rows.push_back({table->item(row, 0)->text(), table->item(row, 1)->text(),
                            table->item(row, 0)->checkState() == Qt::Checked});
        }
        return rows;
    }

    // Scans to the end; false when it does not end in time.
    static bool scanToTheEnd(ScanDialog& dialog)
    {
        QSignalSpy finished(&dialog, &ScanDialog::scanFinished);
        startButton(dialog)->click();
        EXPECT_TRUE(dialog.isScanning());
        return finished.wait(15000);
    }
};

TEST_F(ScanDialogTest, EveryControlIsNamedAsItReads)
{
    ScanDialog dialog(nullptr, noAdapters);
    const std::pair<const char*, const char*> buttons[] = {
        {"startScanButton", "开始扫描"}, {"addFoundButton", "添加所选"}, {"closeButton", "关闭"}};
    for (const auto& [name, text] : buttons) {
        const QPushButton* button = control<QPushButton>(dialog, name);
        EXPECT_EQ(button->text(), QString::fromUtf8(text)) << name;
        EXPECT_EQ(button->accessibleName(), button->text()) << name;
    }
    const QCheckBox* allowPublic = control<QCheckBox>(dialog, "allowPublicCheck");
    EXPECT_EQ(allowPublic->accessibleName(), allowPublic->text());
    EXPECT_FALSE(allowPublic->isChecked());
    const QLabel* rangeLabel = control<QLabel>(dialog, "rangeLabel");
    EXPECT_EQ(control<QPlainTextEdit>(dialog, "rangeEdit")->accessibleName(), rangeLabel->text());
    EXPECT_NE(control<QProgressBar>(dialog, "scanProgress"), nullptr);
    const QLabel* statusLabel = control<QLabel>(dialog, "scanStatusLabel");
    EXPECT_EQ(statusLabel->accessibleName(), statusLabel->text());
    const auto* table = control<QTableWidget>(dialog, "foundTable");
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "IP");
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QString::fromUtf8("应答"));
}

// The quick hosts are listed while a silent one still holds the scan, the
// window keeps answering, and the end names what was found.
TEST_F(ScanDialogTest, ListsTheHostsOfTypedRangesAsTheyAnswer)
{
    LoopbackSite site;
    site.terminal(3, lighttpd404());
    site.terminal(10, terminalJson());
    site.terminal(150, "SSH-2.0-OpenSSH_9.2\r\n");
    site.silent(200);
    auto dialog = dialogFor(site);
    // Lines and commas, as an installer types them.
    typeRanges(*dialog, site.address(1) + "-100\n" + site.address(150) + ", " + site.address(199) + "-210");
    EXPECT_TRUE(status(*dialog).startsWith(QString::fromUtf8("3 个地址段，113 个地址，端口 ") +
                                           QString::number(site.port())))
        << status(*dialog).toStdString();

    QSignalSpy finished(dialog.get(), &ScanDialog::scanFinished);
    // A 10 ms probe: how late the event loop runs it while the scan goes on.
    QElapsedTimer sinceTick;
    qint64 latest = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        latest = std::max(latest, sinceTick.restart());
    });
    sinceTick.start();
    probe.start(10);
    startButton(*dialog)->click();
    EXPECT_EQ(startButton(*dialog)->text(), QString::fromUtf8("停止"));
    EXPECT_EQ(startButton(*dialog)->accessibleName(), QString::fromUtf8("停止"));

    const std::vector<Row> quick{{QString::fromStdString(site.address(3)), "HTTP 404，服务器：lighttpd", true},
                                 {QString::fromStdString(site.address(10)), "HTTP 200，JSON：success, msg", true},
                                 {QString::fromStdString(site.address(150)), "端口开放，没有 HTTP 回答", true}};
    // The silent host keeps the scan going for the answer's 2 s.
    const bool listedEarly = QTest::qWaitFor([&] { return rows(*dialog).size() == 3; }, 1500);
    EXPECT_TRUE(listedEarly);
    EXPECT_TRUE(dialog->isScanning());
    EXPECT_EQ(rows(*dialog), quick);

    ASSERT_TRUE(finished.wait(15000));
    probe.stop();
    std::vector<Row> all = quick;
    all.push_back({QString::fromStdString(site.address(200)), "端口开放，没有 HTTP 回答", true});
    EXPECT_EQ(rows(*dialog), all);
    // A scan on the window's thread would stand it still for the silent host's 2 s.
    EXPECT_LE(latest, 500) << "the event loop stood still while scanning";
    EXPECT_NE(status(*dialog).indexOf(QString::fromUtf8("有 4 台应答（扫描 113 个地址，用时 ")), -1)
        << status(*dialog).toStdString();
    EXPECT_EQ(control<QProgressBar>(*dialog, "scanProgress")->value(), 113);
    EXPECT_EQ(startButton(*dialog)->text(), QString::fromUtf8("开始扫描"));
}

TEST_F(ScanDialogTest, AddHandsTheCheckedHostsToTheList)
{
    LoopbackSite site;
    site.terminal(3, lighttpd404());
    site.terminal(10, terminalJson());
    site.terminal(30, lighttpd404());
    auto dialog = dialogFor(site);
    // Written with leading zeros; handed on in canonical form.
    typeRanges(*dialog, site.address(3) + "-030");
    ASSERT_TRUE(scanToTheEnd(*dialog));
    ASSERT_EQ(rows(*dialog).size(), 3u);

    auto* table = control<QTableWidget>(*dialog, "foundTable");
    auto* add = control<QPushButton>(*dialog, "addFoundButton");
    table->item(1, 0)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(add->isEnabled());
    add->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const std::vector<fleet::Terminal> chosen = dialog->chosenTerminals();
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].ip, site.address(3));
    EXPECT_EQ(chosen[1].ip, site.address(30));
    for (const fleet::Terminal& terminal : chosen) {
        EXPECT_TRUE(terminal.name.empty());
        EXPECT_FALSE(terminal.password);
    }

    // With nothing checked there is nothing to add.
    for (int row = 0; row < table->rowCount(); ++row) table->item(row, 0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(add->isEnabled());
    EXPECT_TRUE(dialog->chosenTerminals().empty());
}

// Hosts the list holds are marked and left unchecked; a refused addition
// keeps the dialog open with its ranges and hosts.
TEST_F(ScanDialogTest, ListedHostsAreMarkedAndARefusalKeepsTheResults)
{
    LoopbackSite site;
    site.terminal(3, terminalJson());
    site.terminal(4, terminalJson());
    auto dialog = dialogFor(site);
    dialog->setListedAddresses({site.address(3)});
    std::vector<std::vector<fleet::Terminal>> offered;
    bool take = false;
    dialog->setAddHandler([&](const std::vector<fleet::Terminal>& chosen) {
        offered.push_back(chosen);
        return take;
    });
    typeRanges(*dialog, site.address(3) + "-4");
    ASSERT_TRUE(scanToTheEnd(*dialog));
    const std::vector<Row> found = rows(*dialog);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_FALSE(found[0].checked);
    EXPECT_TRUE(found[0].found.startsWith(QStringLiteral("（已在列表中）")));
    EXPECT_TRUE(found[1].checked);

    auto* add = control<QPushButton>(*dialog, "addFoundButton");
    add->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(rows(*dialog), found);
    EXPECT_EQ(control<QPlainTextEdit>(*dialog, "rangeEdit")->toPlainText(), QString::fromStdString(site.address(3) + "-4"));
    take = true;
    add->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_EQ(offered.size(), 2u);
    ASSERT_EQ(offered[1].size(), 1u);
    EXPECT_EQ(offered[1][0].ip, site.address(4));
}

// Silent hosts hold every probe for the answer's 2 s; Stop and closing let go at the next tick.
TEST_F(ScanDialogTest, StopAndClosingCancelTheScanAtOnce)
{
    LoopbackSite site;
    for (int host = 1; host <= 8; ++host) site.silent(host);
    auto dialog = dialogFor(site);
    typeRanges(*dialog, site.address(1) + "-8");

    QSignalSpy finished(dialog.get(), &ScanDialog::scanFinished);
    startButton(*dialog)->click();
    QTest::qWait(300);
    ASSERT_TRUE(dialog->isScanning());
    const auto stopped = Clock::now();
    startButton(*dialog)->click();
    EXPECT_FALSE(startButton(*dialog)->isEnabled()) << "Stop is pressed once";
    ASSERT_TRUE(finished.wait(2000));
    EXPECT_LT(Clock::now() - stopped, 500ms);
    EXPECT_FALSE(dialog->isScanning());
    EXPECT_NE(status(*dialog).indexOf(QString::fromUtf8("已停止")), -1) << status(*dialog).toStdString();
    EXPECT_TRUE(startButton(*dialog)->isEnabled());
    EXPECT_EQ(startButton(*dialog)->text(), QString::fromUtf8("开始扫描"));

    // Closing while the next scan runs stops it before the dialog is gone.
    startButton(*dialog)->click();
    QTest::qWait(300);
    ASSERT_TRUE(dialog->isScanning());
    const auto closed = Clock::now();
    dialog->reject();
    EXPECT_LT(Clock::now() - closed, 500ms);
    EXPECT_FALSE(dialog->isScanning());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(ScanDialogTest, RefusedRangesStartNothing)
{
    LoopbackSite site;
    site.terminal(10, lighttpd404());
    auto dialog = dialogFor(site);
    struct Case {
        std::string typed;
        const char* says;
    };
    const Case cases[] = {
        {"10.0.0.0/8", "“10.0.0.0/8”：网段须为 /16 到 /32"},
        {site.address(60) + "-20", "的结束地址在起始地址之前"},
        {site.address(10) + "\n1.2.3.256", "“1.2.3.256”：IP 地址无效"},
        {"terminal.local", "只扫描 IPv4"},
        {"198.51.100.0/24",
         "“198.51.100.0/24” 不在内网地址范围内（10/8、172.16/12、192.168/16、169.254/16 和 127/8）；勾选“允许扫描公网地址”后可扫描"},
    };
    for (const Case& c : cases) {
        typeRanges(*dialog, c.typed);
        EXPECT_NE(status(*dialog).indexOf(QString::fromUtf8(c.says)), -1) << status(*dialog).toStdString();
        EXPECT_FALSE(startButton(*dialog)->isEnabled()) << c.typed;
        startButton(*dialog)->click();
        EXPECT_FALSE(dialog->isScanning()) << c.typed;
    }
    EXPECT_EQ(site.connections(), 0);

    // The check box lets a public range through; it is not scanned here.
    control<QCheckBox>(*dialog, "allowPublicCheck")->setChecked(true);
    EXPECT_TRUE(status(*dialog).startsWith(QString::fromUtf8("1 个地址段，254 个地址"))) << status(*dialog).toStdString();
    EXPECT_TRUE(startButton(*dialog)->isEnabled());
}

// Made-up adapters only: the plan is listed, and nothing is scanned.
TEST_F(ScanDialogTest, AnEmptyFieldListsTheAdaptersSubnetsBeforeScanning)
{
    const auto adapters = [] {
        return std::vector<discovery::LocalAdapter>{
            {"lo", 0x7F000001, 8, true, true},
            {"eth0", 0x0A630001, 24, true, false},    // 10.99.0.1/24
            {"wan", 0xCB007105, 24, true, false},     // 203.0.113.5/24
            {"wlan0", 0xC0A80709, 24, false, false},  // down
        };
    };
    ScanDialog dialog(nullptr, adapters);
    // The window's own scan: port 8090, 256 at once, 2 s.
    EXPECT_EQ(status(dialog), QString::fromUtf8("1 个地址段，253 个地址，端口 8090，同时 256 个，每个最多等 2 s\n"
                                                "本机网卡的网段：\n"
                                                "  10.99.0.0/24 (eth0)\n"
                                                "203.0.113.0/24 (wan) 不在内网地址范围内，不扫描（写入地址段并勾选“允许"
                                                "扫描公网地址”后可扫描）"));
    EXPECT_TRUE(startButton(dialog)->isEnabled());

    ScanDialog withoutSubnet(nullptr, noAdapters);
    EXPECT_EQ(status(withoutSubnet),
              QString::fromUtf8("未填写地址段，本机也没有已连接的内网网卡；请填写要扫描的地址段"));
    EXPECT_FALSE(startButton(withoutSubnet)->isEnabled());
}

// A made-up adapter on the site's loopback /24 stands in for this computer's network.
TEST_F(ScanDialogTest, AnEmptyFieldScansTheAdaptersSubnets)
{
    LoopbackSite site;
    site.terminal(1, lighttpd404());  // the adapter's own address: left out
    site.terminal(10, terminalJson());
    const discovery::Ipv4 own = site.ipv4(1);
    auto dialog = dialogFor(site, [own] {
        return std::vector<discovery::LocalAdapter>{{"fake0", own, 24, true, false}};
    });
    ASSERT_TRUE(scanToTheEnd(*dialog));
    EXPECT_EQ(rows(*dialog),
              (std::vector<Row>{{QString::fromStdString(site.address(10)), "HTTP 200，JSON：success, msg", true}}));
    EXPECT_NE(status(*dialog).indexOf(QString::fromStdString(site.block() + " (fake0)")), -1)
        << status(*dialog).toStdString();
    EXPECT_NE(status(*dialog).indexOf(QString::fromUtf8("有 1 台应答（扫描 253 个地址")), -1)
        << status(*dialog).toStdString();
}

}  // namespace
