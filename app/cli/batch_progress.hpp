#pragma once

#include <mutex>
#include <string>

namespace app::cli {

// A one-line counter on standard error for long batches; silent when standard error
// is not a terminal. Messages printed through it do not garble the counter.
class batch_progress {
public:
    explicit batch_progress(int total);
    void finished_one(const std::string& name);
    void message(const std::string& text);
    void close();

private:
    void draw();

    std::mutex mutex;
    int total;
    int done = 0;
    bool terminal;
    std::string last;
};

}  // namespace app::cli
