// Turns SIGTERM and SIGINT (logout, Ctrl+C) into a Qt signal. A signal handler
// may only write to a descriptor; the event loop reads the other end, so the
// program ends through its normal path and stays asleep until then.
#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <initializer_list>
#include <memory>
#include <vector>

namespace tavirel::qt {

class SignalPipe : public QObject {
    Q_OBJECT
public:
    explicit SignalPipe(std::initializer_list<int> signalNumbers);
    ~SignalPipe() override;

    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

signals:
    void received();

private:
    void drain();

    std::vector<int> signalNumbers_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tavirel::qt
