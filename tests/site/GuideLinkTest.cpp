// Where the batch window's 帮助 finds the guide's page.

#include "GuideLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(GuideLink, FoundBesideTheProgramThenInThePackagesDocumentationFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString bin = root.filePath(QStringLiteral("usr/bin"));
    QDir().mkpath(bin);
    EXPECT_TRUE(guidePagePath(bin).isEmpty());

    const QString packaged = root.filePath(QStringLiteral("usr/share/doc/callbacksetup/guide-zh-CN.html"));
    touch(packaged);
    EXPECT_EQ(guidePagePath(bin), QFileInfo(packaged).absoluteFilePath());

    // A copy beside the program (the zip, the setup) wins.
    const QString beside = QDir(bin).filePath(QStringLiteral("guide-zh-CN.html"));
    touch(beside);
    EXPECT_EQ(guidePagePath(bin), QFileInfo(beside).absoluteFilePath());
}

}  // namespace
