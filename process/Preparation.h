#pragma once

#include "process/Process.h"

// Conditions every frame before the point is tracked in it. No inner stage.
class Preparation : public Process {
public:
    Preparation();
    ~Preparation() override;

    const Process* getNext() const override { return nullptr; }
    Process* getNext() override { return nullptr; }
    void setup() override;
    void process(Image& image) override;

    template <class Archive> void serialize(Archive& archive, unsigned version);
};
