#pragma once
// Placeholder until the X11 layer lands.
#include <QObject>
class GlobalHotKey : public QObject
{
    Q_OBJECT
public:
    explicit GlobalHotKey(QObject *parent = nullptr) : QObject(parent) { }
    bool registerHotKey(int, int, quint32) { return false; }
    bool unregisterHotKey(int) { return false; }
Q_SIGNALS:
    void activated(int id);
};
