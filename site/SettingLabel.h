#pragma once
// A report row's setting as the window names it: the main window's label
// ("任务回调地址"), "回调到达" for the arrival check, or the name as written
// when it is none of them (a report of another version).

#include <QString>

#include <string>

QString settingLabel(const std::string& name);
