#pragma once

#include <QObject>

// The application type: owns the long-lived state objects and the window.
class LumenquayApp : public QObject
{
    Q_OBJECT
public:
    static int run(int argc, char *argv[]);
};
