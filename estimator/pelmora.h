#pragma once
/* Pelmora: the face-expression estimator the stage loads beside itself, as on
 * the phone. A C interface: every entry point takes plain integers, floats,
 * byte pointers and NUL-terminated texts, returns 0 on success or one of the
 * codes below, and never crashes on a bad handle, a null pointer, a bad size
 * or code, or a missing model. Calls come from one thread at a time; a context
 * may run a worker thread of its own (multithreading).
 *
 * Frames: `width` x `height` pixels; colour code 2 is RGBA, 4 bytes a pixel,
 * bottom row first. A frame is made upright by the flip code (0 none,
 * 1 top-bottom, 2 left-right, 3 both, i.e. half a turn) and then the rotate
 * code (0 none, 1 a quarter clockwise, 2 half a turn, 3 a quarter
 * counter-clockwise).
 *
 * The estimate (59 floats): [0..2] pitch, yaw, roll in degrees; [3..54] 52
 * expression weights 0..100 in the head's blendshape order; [55] left pupil
 * vertical, [56] left horizontal, [57] right vertical, [58] right horizontal,
 * signed degrees. The face box (4 floats): x, y, width, height in pixels of
 * the upright frame, top-left origin. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PELMORA_OK 0
#define PELMORA_E_HANDLE 0x101      /* null or unknown context */
#define PELMORA_E_NOT_READY 0x102   /* initExpressionEstimator has not succeeded */
#define PELMORA_E_DATA 0x103        /* null frame or output buffer */
#define PELMORA_E_SIZE 0x104        /* width, height or resize_len out of range */
#define PELMORA_E_COLOR 0x105       /* colour code other than 2 */
#define PELMORA_E_ORIENTATION 0x106 /* flip or rotate code outside 0..3 */
#define PELMORA_E_MODEL 0x107       /* configuration or landmark model missing or unreadable */
#define PELMORA_E_NO_FACE 0x201     /* no face in the frame */
#define PELMORA_E_NOT_CALIBRATED 0x202

#define PELMORA_ESTIMATE_SIZE 59
#define PELMORA_MAX_SIDE 8192

#define PELMORA_API __attribute__((visibility("default")))

PELMORA_API void* createExpressionEstimator(void);
PELMORA_API int32_t initExpressionEstimator(void* ctx, int32_t setPath, const char* path, int32_t useMultiThread,
                                            int32_t useLargeModel);
PELMORA_API int32_t getExpressionFromByte(void* ctx, const uint8_t* data, int32_t width, int32_t height,
                                          int32_t resize_len, float* expression, int32_t use_smooth,
                                          int32_t color_codes, int32_t flip_codes, int32_t rotate_codes,
                                          int32_t use_tongue);
PELMORA_API int32_t getExpressionBboxFromByte(void* ctx, const uint8_t* data, int32_t width, int32_t height,
                                              int32_t resize_len, float* expression, float* box, int32_t use_smooth,
                                              int32_t color_codes, int32_t flip_codes, int32_t rotate_codes,
                                              int32_t use_tongue);
PELMORA_API int32_t normalizeFaceFromByte(void* ctx, const uint8_t* data, int32_t width, int32_t height,
                                          int32_t color_codes, int32_t flip_codes, int32_t rotate_codes,
                                          int32_t calib_headpose, int32_t calib_pupil);
PELMORA_API int32_t cancelNormalizeFace(void* ctx);
PELMORA_API int32_t switchMultiThread(void* ctx);
PELMORA_API int32_t deleteExpressionEstimator(void* ctx);
PELMORA_API int32_t switchModelSize(void* ctx, int32_t setAssetPath, const char* path, int32_t useLargeModel);
PELMORA_API int32_t setHeadSensitivity(void* ctx, int32_t is_head_sensitivity_high);
PELMORA_API int32_t setSensitivity(void* ctx, float head_sensitivity, float brown_and_nose_sensitivity,
                                   float mouth_sensitivity, float blink_sensitivity, float gaze_sensitivity);

#ifdef __cplusplus
}
#endif
