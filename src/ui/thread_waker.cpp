/*
 * Turns Wake calls into Woken signals through the event loop: Wake raises signal_, the notifier
 * watching its read descriptor fires, and the handler clears signal_ before emitting Woken.
 */
#include "ui/thread_waker.h"

#include <QSocketNotifier>

namespace kestrow::ui {

ThreadWaker::ThreadWaker(QObject* parent)
    : QObject(parent),
      notifier_(std::make_unique<QSocketNotifier>(static_cast<qintptr>(signal_.ReadDescriptor()),
                                                  QSocketNotifier::Read)) {
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        signal_.Clear();
        emit Woken();
    });
}

ThreadWaker::~ThreadWaker() = default;

void ThreadWaker::Wake() {
    signal_.Raise();
}

}  // namespace kestrow::ui
