#include "src/update_jobs.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>
#include <QThreadPool>

#include <exception>

#include "burnkit/flash_target/flash_progress.h"
#include "common/broken_assumption.h"
#include "src/main_window.h"
#include "tavrinfile/velk_task.h"

namespace {

// Runs on the main thread when the event loop gets to it; does nothing once the window is gone.
void report_to_window(std::weak_ptr<MainWindow> window, JobOutcome outcome) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) return;
    QMetaObject::invokeMethod(
        application,
        [window = std::move(window), outcome = std::move(outcome)] {
            if (auto strong = window.lock()) {
                try {
                    on_job_finished(strong, outcome);
                } catch (const common::BrokenAssumption& error) {
                    common::end_program_on(error);
                }
            }
        },
        Qt::QueuedConnection);
}

// While a job's task waits for its worker, its executor thread counts as free: the pool may start
// another thread for the next job or a scan's port listing, so no job or scan waits for a job.
class ExecutorThreadLent {
public:
    ExecutorThreadLent() { QThreadPool::globalInstance()->releaseThread(); }
    ~ExecutorThreadLent() { QThreadPool::globalInstance()->reserveThread(); }
    ExecutorThreadLent(const ExecutorThreadLent&) = delete;
    ExecutorThreadLent& operator=(const ExecutorThreadLent&) = delete;
};

std::string stopped_text(const std::exception& error) {
    return std::string("The update job stopped on an error: ") + error.what();
}

// The executor task of one job: one worker thread, waited for.
void update_job_task(const std::string& dev, const std::string& ver, const std::string& job_kind,
                     serial::Backend& backend, common::Clock& clock, std::weak_ptr<MainWindow> window) {
    JobOutcome outcome{true, "The update job could not start its worker thread", dev, ver};
    try {
        // A QThread, so that Qt's serial ports find the event dispatcher they expect on their thread.
        std::unique_ptr<QThread> worker(
            QThread::create([&] { outcome = run_update_job(dev, ver, job_kind, backend, clock); }));
        if (worker) {
            worker->start();
            ExecutorThreadLent lent;
            worker->wait();
        }
    } catch (const std::exception& error) {
        outcome.text = stopped_text(error);
    }
    report_to_window(std::move(window), std::move(outcome));
}

// The line below a result: which board and which version it is about, as jobs run side by side.
QString naming(const JobOutcome& outcome) {
    return QString::fromStdString("\nPort " + outcome.dev + ", version " + outcome.ver);
}

}  // namespace

JobOutcome run_update_job(const std::string& dev, const std::string& ver, const std::string& job_kind,
                          serial::Backend& backend, common::Clock& clock) {
    try {
        tavrinfile::VelkTask task(dev, ver, job_kind);
        auto [failed, text] = task.run(backend, clock);
        return JobOutcome{failed, std::move(text), dev, ver};
    } catch (const common::BrokenAssumption& error) {
        // The job stops here, but the window must still hear that it ended.
        common::report_broken_assumption(error);
        return JobOutcome{true, error.what(), dev, ver};
    } catch (const std::exception& error) {
        // Escaping the thread would end the program, and with it every other board's write.
        return JobOutcome{true, stopped_text(error), dev, ver};
    }
}

void start_update_job(const std::shared_ptr<MainWindow>& window, std::string dev, std::string ver,
                      std::string job_kind, std::chrono::milliseconds interval) {
    // A value left by an earlier write must not announce this job.
    burnkit::FLASH_PROGRESS.store(0.0, std::memory_order_relaxed);
    guarded(window->progress_bar).setValue(0);
    guarded(window->progress_bar).show();
    guarded(window->progress_timer).start(static_cast<int>(interval.count()));
    ++window->running_jobs;

    common::assume(window->backend != nullptr, "the window has no serial backend");
    common::assume(window->clock != nullptr, "the window has no clock");
    // References are enough: the backend and the clock outlive the window, and the window refuses to
    // close while a job runs, so no job outlives what it refers to.
    serial::Backend& backend = *window->backend;
    common::Clock& clock = *window->clock;
    std::weak_ptr<MainWindow> weak = window;
    QThreadPool::globalInstance()->start(
        [dev = std::move(dev), ver = std::move(ver), job_kind = std::move(job_kind), &backend,
         &clock, weak = std::move(weak)]() mutable {
            update_job_task(dev, ver, job_kind, backend, clock, std::move(weak));
        });
}

void start_chosen_update_job(const std::shared_ptr<MainWindow>& window, std::string job_kind,
                             std::chrono::milliseconds interval) {
    std::string dev = guarded(window->devices_combo).currentText().toStdString();
    std::string ver = guarded(window->versions_combo).currentText().toStdString();
    if (ver.empty()) {
        QMessageBox::information(&guarded(window->widget), "Warning!", "Please select a version!");
        return;
    }
    if (dev.empty()) {
        QMessageBox::information(&guarded(window->widget), "Warning!", "Please select a device!");
        return;
    }
    start_update_job(window, std::move(dev), std::move(ver), std::move(job_kind), interval);
}

void on_job_finished(const std::shared_ptr<MainWindow>& window, const JobOutcome& outcome) {
    --window->running_jobs;
    const bool last = window->running_jobs == 0;
    if (last) guarded(window->progress_timer).stop();
    if (outcome.failed) {
        QMessageBox::warning(&guarded(window->widget), "Warning!", QString::fromStdString(outcome.text) + naming(outcome));
    } else {
        guarded(window->progress_bar).setValue(100);
        QMessageBox::information(&guarded(window->widget), "Velk", "Successfully!" + naming(outcome));
    }
    // The box ran its own event loop: a job started meanwhile shows the bar again and must keep it.
    if (last && window->running_jobs == 0) guarded(window->progress_bar).hide();
}
