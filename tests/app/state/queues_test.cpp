/*
 * Exercises the queues through which threads exchange commands and data, and the text forms of the
 * enumerations used with them. Commands carry the thread they are meant for: receiving takes the
 * oldest one for that thread, waiting up to a limit, and leaves the others' in place. Elements of
 * the message queue are moved in and out, so their buffers change owner instead of being copied.
 */
#include <gtest/gtest.h>

#include "app/state/command_queue.hpp"
#include "app/state/commands.hpp"
#include "app/state/message_queue.hpp"
#include "core/raw/thumbnail.hpp"

namespace app {
namespace {

using queue_type = command_queue<thread_identifier, command>;

TEST(CommandQueue, EachThreadTakesItsOwnCommandsInOrder)
{
    queue_type commands;
    command received = command::UPDATE;
    EXPECT_FALSE(commands.receive(thread_identifier::RAW, received, 0.0f));  // nothing waits: no wait at all
    commands.send(thread_identifier::RAW, command::START);

    commands.send(thread_identifier::CONVERT, command::REPEAT);
    commands.send(thread_identifier::RAW, command::STOP);
    // Three commands wait by now; RAW gets START and then STOP, passing over the REPEAT for
    // CONVERT that lies between them.
    ASSERT_TRUE(commands.receive(thread_identifier::RAW, received, 250.0f));
    EXPECT_EQ(received, command::START);
    EXPECT_TRUE(commands.exists(thread_identifier::RAW, command::STOP));
    EXPECT_TRUE(commands.exists(thread_identifier::RAW, command::STOP));  // peeking keeps it
    EXPECT_FALSE(commands.exists(thread_identifier::RAW, command::CANCEL));
    ASSERT_TRUE(commands.receive(thread_identifier::RAW, received, 250.0f));
    EXPECT_EQ(received, command::STOP);
    EXPECT_FALSE(commands.receive(thread_identifier::RAW, received, 3.0f));
    ASSERT_EQ(commands.queue.size(), 1u);  // CONVERT's command stays

    commands.send(thread_identifier::CALIBRATE, command::CANCEL);
    // Clears the commands of every thread, including the one sent just before.
    commands.clear();
    EXPECT_FALSE(commands.exists(thread_identifier::CALIBRATE, command::CANCEL));
}

TEST(CommandQueue, ReceiveWaitsForACommandFromAnotherThread)
{
    queue_type commands;
    // The thread uses the queue by reference, so it must be joined before the queue goes out of
    // scope.
    std::thread sender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        commands.send(thread_identifier::CONVERT, command::CANCEL);
    });
    command received = command::START;
    // The limit lies far beyond the sender's 50 ms. This is an EXPECT because an ASSERT would
    // return before the join, and destroying a joinable std::thread ends the program.
    EXPECT_TRUE(commands.receive(thread_identifier::CONVERT, received, 2000.0f));
    EXPECT_EQ(received, command::CANCEL);
    sender.join();
}

TEST(MessageQueue, MovesElementsThrough)
{
    message_queue<lumaret::thumbnail> thumbnails;
    lumaret::thumbnail picture;
    picture.width = 2;
    picture.data = lumaret::internal::buffer_container<unsigned char>(12);
    thumbnails.move_back(picture);
    // The caller's object has given up its buffer, although it was passed without std::move.
    EXPECT_EQ(picture.data.data, nullptr);
    EXPECT_EQ(thumbnails.size(), 1u);
    EXPECT_EQ(thumbnails.front().width, 2);

    lumaret::thumbnail taken;
    ASSERT_TRUE(thumbnails.pop(taken));
    EXPECT_EQ(taken.data.length, 12);
    EXPECT_FALSE(thumbnails.pop(taken));
    // A pop from an empty queue returns false and leaves its argument as it was.
    EXPECT_EQ(taken.width, 2);
}

TEST(Enumerations, TextForms)
{
    EXPECT_EQ(fmt::format("{} {} {}", thread_identifier::CALIBRATE, command::UPDATE, stage::PREVIEWED),
              "CALIBRATE UPDATE PREVIEWED");
    EXPECT_EQ(fmt::format("{} {} {}", operation_mode::REPEAT, screen::PREVIEW, input_source::DIRECTORY),
              "REPEAT PREVIEW DIRECTORY");
    // A value without a name of its own prints as a question mark instead of failing.
    EXPECT_EQ(fmt::format("{}", static_cast<command>(0)), "?");
}

}  // namespace
}  // namespace app
