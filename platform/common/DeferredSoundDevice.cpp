/*
 * Each call goes to a device made by the stored opener on the first createSource. Until then, and
 * for good if opening fails, calls do nothing or answer false, 0 or the remembered gain. A master
 * gain set in the meantime is kept and handed over on opening.
 */
#include "platform/common/DeferredSoundDevice.h"

namespace varnel {

int DeferredSoundDevice::createSource()
{
    // tried_ is set before the opener runs, so a failed opening (a null device) is never tried
    // again.
    if (!tried_) {
        tried_ = true;
        if (open_) device_ = open_();
        // The opener is dropped after its one use, along with anything it captured.
        open_ = nullptr;
        if (device_) device_->setMasterGain(masterGain_);
    }
    // Without a device the id is 0; every other call then does nothing, since each checks device_
    // first.
    return device_ ? device_->createSource() : 0;
}

void DeferredSoundDevice::destroySource(int source)
{
    if (device_) device_->destroySource(source);
}

bool DeferredSoundDevice::queueBuffer(int source, const PcmFormat& format, std::span<const uint8_t> pcm)
{
    return device_ && device_->queueBuffer(source, format, pcm);
}

int DeferredSoundDevice::processedBuffers(int source) { return device_ ? device_->processedBuffers(source) : 0; }

void DeferredSoundDevice::unqueueProcessed(int source, int count)
{
    if (device_) device_->unqueueProcessed(source, count);
}

void DeferredSoundDevice::setLooping(int source, bool looping)
{
    if (device_) device_->setLooping(source, looping);
}

void DeferredSoundDevice::setGain(int source, float gain)
{
    if (device_) device_->setGain(source, gain);
}

void DeferredSoundDevice::play(int source)
{
    if (device_) device_->play(source);
}

void DeferredSoundDevice::stop(int source)
{
    if (device_) device_->stop(source);
}

bool DeferredSoundDevice::isPlaying(int source) { return device_ && device_->isPlaying(source); }

void DeferredSoundDevice::setMasterGain(float gain)
{
    masterGain_ = gain;
    if (device_) device_->setMasterGain(gain);
}

// Once the device is open, its own gain is reported rather than the remembered one.
float DeferredSoundDevice::masterGain() { return device_ ? device_->masterGain() : masterGain_; }

}  // namespace varnel
