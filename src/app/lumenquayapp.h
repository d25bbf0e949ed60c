#pragma once

#include <QObject>

// The application type: the single running instance, the long-lived state
// objects, the one window "main" and the launch sequence.
class LumenquayApp : public QObject
{
    Q_OBJECT
public:
    static int run(int argc, char *argv[]);
};
