/*
 * Checks which addresses StreamCapture takes for streams and how it fails on the others. A table
 * drives checkUrl through accepted and refused addresses, and further tests cover isUrl and the
 * constructor. A refused address gives std::invalid_argument, while a well-formed one that nobody
 * serves gives std::runtime_error, so the two failures can be told apart by type.
 */
#include <gtest/gtest.h>

#include "imaging/StreamCapture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace {

struct AddressCase {
    std::string url;
    std::string why; // empty: accepted
};

class StreamAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(StreamAddress, IsAcceptedOrRefusedWithItsReason) {
    const AddressCase& item = GetParam();
    if (item.why.empty()) {
        EXPECT_NO_THROW(StreamCapture::checkUrl(item.url));
        return;
    }
    try {
        StreamCapture::checkUrl(item.url);
        FAIL() << item.url << " was accepted";
    } catch (const std::invalid_argument& error) {
        // A part of the message is enough here, so its wording around the reason may change
        // without breaking the table.
        EXPECT_NE(std::string(error.what()).find(item.why), std::string::npos) << error.what();
    }
}

const std::string notAStream = "is not a stream: only rtsp://, rtsps://, http:// and https://";

INSTANTIATE_TEST_SUITE_P(
    Addresses, StreamAddress,
    testing::Values(AddressCase{"rtsp://camera.local:554/live", ""},
                    AddressCase{"rtsps://10.0.0.2/stream1", ""},
                    AddressCase{"http://127.0.0.1:8080/feed.mjpg", ""},
                    AddressCase{"https://example.org/cam?user=a&x=%20", ""},
                    AddressCase{"file:///etc/passwd", notAStream},
                    AddressCase{"/home/user/video.avi", notAStream},
                    AddressCase{"HTTP://host/feed", notAStream},
                    AddressCase{"concat:http://a|http://b", notAStream},
                    AddressCase{"", notAStream}, AddressCase{"http://", "names no host"},
                    AddressCase{"http:///feed", "names no host"},
                    AddressCase{"http://host/a b", "a space or a control character"},
                    AddressCase{"http://host/\nfeed", "a space or a control character"},
                    AddressCase{"http://host/" + std::string(2100, 'a'),
                                "longer than 2048 characters"}));

TEST(StreamCapture, TellsAnAddressFromAFileName) {
    EXPECT_TRUE(StreamCapture::isUrl("rtsp://host/live"));
    // Being an address does not make it playable: checkUrl refuses the file scheme. A colon alone,
    // as in the last name, makes no address.
    EXPECT_TRUE(StreamCapture::isUrl("file:///x"));
    EXPECT_FALSE(StreamCapture::isUrl("video.avi"));
    EXPECT_FALSE(StreamCapture::isUrl("runs/a:b.avi"));
}

// A loopback port that was free a moment ago: nobody answers there.
int freePort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname then reads back. The socket
    // never listens.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(probe);
    // The port is stored in network byte order: unconverted, 8080 would read as 36895 on a
    // little-endian machine.
    return ntohs(address.sin_port);
}

TEST(StreamCapture, AStreamNobodyServesCannotBeOpened) {
    const std::string url = "http://127.0.0.1:" + std::to_string(freePort()) + "/feed.mjpg";
    try {
        StreamCapture stream(url);
        FAIL() << "opened " << url;
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "StreamCapture - The stream \"" + url +
                      "\" cannot be opened: no server answered within 5 s, it refused the "
                      "connection, or it sent no video");
    }
}

TEST(StreamCapture, ARefusedAddressIsNeverOpened) {
    EXPECT_THROW(StreamCapture("file:///dev/zero"), std::invalid_argument);
}

} // namespace
