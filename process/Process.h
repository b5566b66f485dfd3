#pragma once

#include <boost/serialization/assume_abstract.hpp>

#include <string>

class Image;

// One stage of the processing chain. Stages are linked by getNext(), outermost first:
// Output -> Recording -> Tracking -> Preparation. getNext() never transfers ownership.
//
// An overriding process() first calls Process::process(image), so that the inner stage has run
// on the frame, and then does its own work in place only when the image holds pixel data.
class Process {
public:
    explicit Process(const std::string& name) : name(name) {}
    virtual ~Process() = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    virtual const Process* getNext() const = 0;
    virtual Process* getNext() = 0;
    // The default hands the image to the inner stage, if there is one.
    virtual void process(Image& image);

    // The stage's menu entry and the title of its set-up dialog.
    const std::string& getName() const { return name; }

    // Persistent form: "Name".
    template <class Archive> void serialize(Archive& archive, unsigned version);

private:
    std::string name;
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(Process)
