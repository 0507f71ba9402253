#include "shared/ControllerOperationGate.h"

namespace kovar {

ControllerOperationGate::Hold& ControllerOperationGate::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other) {
        release();
        gate_ = other.gate_;
        id_ = other.id_;
        other.gate_ = nullptr;
        other.id_ = 0;
    }
    return *this;
}

bool ControllerOperationGate::Hold::held() const
{
    return gate_ && id_ != 0 && gate_->current_ == id_;
}

void ControllerOperationGate::Hold::release()
{
    if (gate_)
        gate_->release(id_);
    gate_ = nullptr;
    id_ = 0;
}

ControllerOperationGate& ControllerOperationGate::instance()
{
    static ControllerOperationGate gate;
    return gate;
}

ControllerOperationGate::Hold ControllerOperationGate::tryAcquire(const QString& holder)
{
    if (current_ != 0)
        return {};
    current_ = next_++;
    holder_ = holder;
    return Hold(this, current_);
}

void ControllerOperationGate::release(std::uint64_t id)
{
    if (id != 0 && current_ == id) {
        current_ = 0;
        holder_.clear();
    }
}

} // namespace kovar
