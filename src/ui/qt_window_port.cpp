/*
 * Each window-port method wraps its TForm1 call in a lambda and hands it to RunOnWindowThread. On
 * the window's thread the lambda runs at once. From any other thread, a Call on the caller's stack
 * is pushed onto pending_ under mutex_, the waker is signalled, and the caller sleeps on done_cv_.
 * ServeCalls, running on the window's thread, pops each Call, runs it, stores any exception, and
 * then marks it done.
 */
#include "ui/qt_window_port.h"

#include <QThread>
#include <exception>

#include "core/launcher_state.h"
#include "core/status_texts.h"
#include "ui/tform1.h"

namespace kestrow::ui {

QtWindowPort::QtWindowPort(TForm1& form) : form_(form) {
    // waker_ is the receiver context, so ServeCalls runs in the thread that waker_ belongs to each
    // time it reports Woken.
    QObject::connect(&waker_, &ThreadWaker::Woken, &waker_, [this] { ServeCalls(); });
}

void QtWindowPort::RunOnWindowThread(const std::function<void()>& call) {
    if (QThread::currentThread() == form_.thread()) {
        call();
        return;
    }
    // Both queued and the function it points to live on the caller's stack. The pointer in
    // pending_ stays valid because this function does not return until done is set under the
    // mutex.
    Call queued{&call, {}};
    std::unique_lock lock(mutex_);
    pending_.push_back(&queued);
    waker_.Wake();
    // The predicate guards against spurious wake-ups. Because notify_all wakes every waiting
    // caller, each caller checks only its own Call.
    done_cv_.wait(lock, [&queued] { return queued.done; });
    if (queued.failure)
        std::rethrow_exception(queued.failure);
}

void QtWindowPort::ServeCalls() {
    // One at a time: a call may open a modal loop that serves the next ones.
    for (;;) {
        Call* call = nullptr;
        {
            const std::lock_guard lock(mutex_);
            if (pending_.empty())
                return;
            call = pending_.front();
            // The Call is taken off the queue while the lock is held, but its body runs with the
            // lock released. This lets other threads keep queuing, and lets a nested ServeCalls
            // inside a modal loop take the lock.
            pending_.pop_front();
        }
        std::exception_ptr failure;
        try {
            (*call->body)();
        } catch (...) {
            // Carried over and raised again on the calling thread.
            failure = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex_);
            call->failure = failure;
            call->done = true;
        }
        done_cv_.notify_all();
    }
}

void QtWindowPort::LockUpdateControls() {
    RunOnWindowThread([this] { form_.LockUpdateControls(); });
}
void QtWindowPort::UnlockUpdateControls() {
    RunOnWindowThread([this] { form_.UnlockUpdateControls(); });
}
void QtWindowPort::ClearFileProgressBar() {
    RunOnWindowThread([this] { form_.ClearFileProgressBar(); });
}
void QtWindowPort::ClearTotalProgressBar() {
    RunOnWindowThread([this] { form_.ClearTotalProgressBar(); });
}
void QtWindowPort::SetFileProgressWidth(float AWidth) {
    RunOnWindowThread([this, AWidth] { form_.SetFileProgressWidth(AWidth); });
}
void QtWindowPort::SetTotalProgressWidth(float AWidth) {
    RunOnWindowThread([this, AWidth] { form_.SetTotalProgressWidth(AWidth); });
}
void QtWindowPort::AddTotalProgressWidth(float AWidth) {
    RunOnWindowThread([this, AWidth] { form_.AddTotalProgressWidth(AWidth); });
}
void QtWindowPort::SetFileProgressValue(std::int64_t ACurrent, std::int64_t AMax) {
    RunOnWindowThread([this, ACurrent, AMax] { form_.SetFileProgressValue(ACurrent, AMax); });
}
void QtWindowPort::SetTotalProgressValue(std::int64_t ACurrent, std::int64_t AMax) {
    RunOnWindowThread([this, ACurrent, AMax] { form_.SetTotalProgressValue(ACurrent, AMax); });
}
void QtWindowPort::ShowStatusText(const std::string& AText) {
    // AText is captured by reference; the caller is blocked until the call is done, so it is still
    // alive when the lambda runs.
    RunOnWindowThread([this, &AText] { form_.ShowStatusText(QString::fromStdString(AText)); });
}
void QtWindowPort::ShowStatus() {
    RunOnWindowThread([this] {
        // The status is refreshed and g_msg is read inside the same call on the window's thread,
        // so the text shown is the one just produced.
        core::getStatus();
        form_.ShowStatusText(QString::fromStdString(core::Launcher().g_msg));
    });
}
void QtWindowPort::ShowMessage(const std::string& text) {
    RunOnWindowThread([this, &text] { form_.ShowMessageBox(QString::fromStdString(text)); });
}

}  // namespace kestrow::ui

namespace kestrow::ui {

void QtWindowPort::CloseMainWindow() {
    // Queued, so a caller on the window's thread returns before the window
    // goes and the program ends.
    QMetaObject::invokeMethod(
        &form_, [this] { form_.close(); }, Qt::QueuedConnection);
}

}  // namespace kestrow::ui
