/*
** The SILK speech decoder through the fixed-point SILK SDK (interface
** version 1.0.8): the plug-in's three operations forwarded to the SDK's.
*/
#include "voxdb/silk_api.h"

/* The SDK's declarations: SKP_int and SKP_int32 are 32-bit, SKP_int16 16-bit,
** SKP_uint8 an unsigned byte. */
extern "C" {
typedef struct {
  std::int32_t API_sampleRate;
  std::int32_t frameSize;
  std::int32_t framesPerPacket;
  std::int32_t moreInternalDecoderFrames;
  std::int32_t inBandFECOffset;
} SKP_SILK_SDK_DecControlStruct;

int SKP_Silk_SDK_Get_Decoder_Size(std::int32_t *decSizeBytes);
int SKP_Silk_SDK_InitDecoder(void *decState);
int SKP_Silk_SDK_Decode(void *decState, SKP_SILK_SDK_DecControlStruct *decControl, int lostFlag,
                        const std::uint8_t *inData, const int nBytesIn, std::int16_t *samplesOut,
                        std::int16_t *nSamplesOut);
}

std::int32_t silk_api_decoder_size(std::int32_t *bytes) {
  return SKP_Silk_SDK_Get_Decoder_Size(bytes);
}

std::int32_t silk_api_init_decoder(void *state) { return SKP_Silk_SDK_InitDecoder(state); }

std::int32_t silk_api_decode(void *state, SilkDecControl *control, std::int32_t lost,
                             const std::uint8_t *packet, std::int32_t bytes,
                             std::int16_t *samples, std::int16_t *samples_out) {
  /* Field by field, so the two records need not share a layout. */
  SKP_SILK_SDK_DecControlStruct c{control->api_sample_rate, control->frame_size,
                                  control->frames_per_packet,
                                  control->more_internal_decoder_frames,
                                  control->in_band_fec_offset};
  int rc = SKP_Silk_SDK_Decode(state, &c, lost, packet, bytes, samples, samples_out);
  control->api_sample_rate = c.API_sampleRate;
  control->frame_size = c.frameSize;
  control->frames_per_packet = c.framesPerPacket;
  control->more_internal_decoder_frames = c.moreInternalDecoderFrames;
  control->in_band_fec_offset = c.inBandFECOffset;
  return rc;
}
