#pragma once
// Every control of the batch window carries an objectName and an accessible
// name equal to the words it shows, so that tests and screen readers find it.

#include <QPushButton>
#include <QString>

#include <string>

template <typename Control>
Control* named(Control* control, const QString& objectName, const QString& accessibleName)
{
    control->setObjectName(objectName);
    control->setAccessibleName(accessibleName);
    return control;
}

template <typename Control>
Control* named(Control* control, const char* objectName, const QString& accessibleName)
{
    return named(control, QString::fromLatin1(objectName), accessibleName);
}

inline QPushButton* namedButton(const char* objectName, const QString& text, QWidget* parent = nullptr)
{
    return named(new QPushButton(text, parent), objectName, text);
}

// The libraries' UTF-8 texts as the window shows them.
inline QString fromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}
