#include "app/HotCorners.h"

namespace quill {

namespace {

class NoHotCorners final : public HotCorners {
public:
    void setOnHotCorner(std::function<void(int)>) override {}
    void setSelectedCorners(HotCornerOptions) override {}
    void refreshDisplayBounds() override {}
    void start(bool) override {}
    void stop() override {}
};

} // namespace

std::unique_ptr<HotCorners> HotCorners::makeStandard() { return std::make_unique<NoHotCorners>(); }

} // namespace quill
