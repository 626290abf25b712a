// Test control of the simulated camera SDK (libkovirasdk_plugin.so).
//
// The application never calls these functions; tests resolve them from the same loaded library
// that serves the "kovirasdk" channel and the frame symbols, so both see the changes at once.
// All functions are thread-safe. Texts are UTF-8; JSON texts are complete documents.
//
// Statuses the simulated SDK answers with (integer replies of the channel and the frame calls):
//   0 ok, -1 refused / failed, -2 busy or wrong state (not open, streaming), -3 device gone
//   (unplugged, stream stopped or camera closed while a frame call waits), -4 invalid argument
//   (index or value out of range, unknown format), -5 not supported by this camera,
//   -6 invalid handle (unknown or released).
// Value replies (texts, maps, lists, integer values) fail instead with a channel error whose
// code is one of "INVALID_ARGUMENT", "INVALID_HANDLE", "DEVICE_DISCONNECTED", "CAMERA_NOT_OPEN",
// "NOT_SUPPORTED", "OPERATION_FAILED", "I2C_ERROR", "SIMULATED_ERROR".
//
// Camera set JSON (also the file named by KOVIRA_SIM_CONFIG), every key optional but "name":
//   {"cameras": [{
//      "name": "KV-0821-C12-M", "path": "/dev/video0",        // path defaults to /dev/video<2*i>
//      "interface": "USB" | "MIPI_CSI2" | "ETHERNET", "maker": true, "isp": true,
//      "usbSpeed": 3, "hardwareId": "vid_3407&pid_0821", "headerVersion": 3,
//      "header": {"productName": "KV0821", "sensorType": 17219, "sensorFuseId": "..."},
//      "firmware": {"ravn": "1.2.3", "sensor": "2.0.1", "usb": "3.1.0"},
//      "ospProfileFlag": 0, "profile": "<stored profile JSON text>",
//      "formats": [{"format": 1 | "YUY2", "width": 1920, "height": 1080, "framerate": 30}, ...],
//      "uvc": {"brightness": {"min": 0, "max": 255, "step": 1, "default": 128,
//                             "autoCapable": false, "auto": false}, ...},
//      "uvcOverrides": {...}, "ispOverrides": {"exposureTime": {"min": ..., "max": ...}, ...},
//      "plugged": true
//   }]}
// "uvc" replaces the camera's UVC control set (keys are property names or ids as texts);
// "uvcOverrides" / "ispOverrides" change single controls (also "supported": false, and for ISP
// modes "enumerated": true). An eHDR camera is one whose name contains "0821" or "0822".
//
// Frame symbols (as the maker's SDK has them):
//   getImageFromCamera: a buffer and its size, or null with size -1 (time-out), -3 (no stream:
//     stopped, closed, unplugged, unknown handle) or -4 (a width, height or format code other
//     than the stream's; the four formats are converted on request).
//   getImageDMAFromCamera (MIPI CSI-2 cameras only; others return -5 with status -5): returns
//     0 with a memfd descriptor holding the frame in the stream's format (its size is the
//     frame's byte count) and status 0, or no descriptor (-1) and status -1 or -3.
//   releaseImageFd: 0, or -1 for a descriptor that is not outstanding for that handle.
#ifndef KVSIM_CONTROL_H
#define KVSIM_CONTROL_H

#if defined(__GNUC__)
#define KVSIM_API __attribute__((visibility("default")))
#else
#define KVSIM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Frame fault kinds for kvsim_set_frame_fault.
enum KvsimFrameFault {
  // getImageFromCamera: null pointer and size = value (value < 0: an error code; 0: no frame).
  // getImageDMAFromCamera: returns 0, no descriptor (-1), status = value.
  KVSIM_FRAME_CODE = 0,
  // A real frame whose size cell claims `value` bytes more than the buffer holds.
  KVSIM_FRAME_OVERSIZE = 1,
  // A non-null pointer with size 0 (the library keeps that memory; the caller must not free it).
  KVSIM_FRAME_ZERO_WITH_POINTER = 2,
  // getImageDMAFromCamera: returns `value` (non-zero) as the call's own status, no descriptor.
  KVSIM_FRAME_DMA_CALL_STATUS = 3
};

// A camera set file (KOVIRA_SIM_CONFIG, kvsim_load_config_file) is read only when it is a regular
// file of at most this many bytes, nested at most 128 levels deep; any other is refused with a
// line on standard error, and a FIFO is never waited for.
#define KVSIM_MAX_CAMERA_SET_FILE_BYTES (256u << 20)
// A camera's texts (its name, path, hardware id, firmware versions, and the keys and texts of its
// header) hold at most this many characters, its stored profile at most
// KVSIM_MAX_CAMERA_PROFILE_CHARS; a set with a longer one is refused like any invalid set, naming
// the camera and the field.
#define KVSIM_MAX_CAMERA_TEXT_CHARS 1024
#define KVSIM_MAX_CAMERA_PROFILE_CHARS 65536

// Replaces the camera set by a JSON text (NULL or "" = the start-up set: the file named by
// KOVIRA_SIM_CONFIG when it is set and valid, else the built-in default set). Closes every
// camera, invalidates every handle, clears faults, options and the call log. 0, or -1 when the
// text is not a valid camera set (the previous set is kept then).
KVSIM_API int kvsim_reset(const char* camera_set_json);
// As kvsim_reset with the contents of a file.
KVSIM_API int kvsim_load_config_file(const char* path);
// Number of cameras in the set (plugged or not).
KVSIM_API int kvsim_camera_count(void);

// Unplugs / plugs a camera by device path. Unplugging drops it from discovery, ends its stream,
// wakes waiting frame calls with -3 and makes calls on its handle fail with -3 /
// "DEVICE_DISCONNECTED"; its handle stays unusable after plugging in again (initialise anew).
// 0, or -1 for an unknown path.
KVSIM_API int kvsim_unplug(const char* device_path);
KVSIM_API int kvsim_plug(const char* device_path);

// Channel faults by method name, for the next `times` calls of that method (-1 = until cleared).
// A later fault for the same method replaces the earlier one.
// Integer replies answer `status` without doing the operation; other replies answer the channel
// error "SIMULATED_ERROR" with message "Simulated failure (status <status>)".
KVSIM_API int kvsim_fail_operation(const char* method, int status, int times);
// As kvsim_fail_operation for the calls of `method` that address the camera at `device_path`
// (by its handle); these faults are looked up before the ones of every camera.
KVSIM_API int kvsim_fail_operation_for(const char* method, const char* device_path, int status, int times);
// Answers a channel error with this code and message.
KVSIM_API int kvsim_error_operation(const char* method, const char* code, const char* message, int times);
// Answers with no value (a missing native reply).
KVSIM_API int kvsim_answer_null(const char* method, int times);
// Answers "not implemented".
KVSIM_API int kvsim_answer_not_implemented(const char* method, int times);
// Never answers (the operation is not performed).
KVSIM_API int kvsim_never_answer(const char* method, int times);
// Performs the operation at once but sends its reply `delay_ms` later (from another thread).
KVSIM_API int kvsim_answer_late(const char* method, int delay_ms, int times);
// Removes every channel and frame fault.
KVSIM_API void kvsim_clear_faults(void);

// Frame faults per device path (NULL or "" = every camera) for the next `times` frame calls
// (-1 = until cleared); applies to both frame calls. 0, or -1 for an unknown path or kind.
KVSIM_API int kvsim_set_frame_fault(const char* device_path, int kind, int value, int times);

// 1: frame calls return the next frame at once (benchmarks); 0: paced at the format's rate.
KVSIM_API void kvsim_set_unpaced(int unpaced);
// The simulator's clock (frame pacing and frame-call time-outs). 1 holds it where it stands, so
// that paced frame calls wait until it is moved on; 0 lets it run again from there. A reset lets
// it run.
KVSIM_API void kvsim_hold_clock(int hold);
// Moves the simulator's clock on by `milliseconds` (held or not) and wakes waiting frame calls.
KVSIM_API void kvsim_advance_clock(int milliseconds);
// Tunables: "upgradeStepMs" (pause between progress reports of a firmware upgrade, default 40),
// "upgradeSteps" (number of progress reports, default 11: 0, 10, ... 100), "upgradeFailAt" (an
// upgrade fails once it has reported this percentage; -1, the default, lets it succeed).
//
// Firmware images may start with a text header, one "key=value" line each after the marker line
// "KOVIRA SIMULATED FIRMWARE": "kind" (UVC for upgradeFX3FW, ISP or RAVN for upgradeSensorFW),
// "module", "version", and last "length" (the payload bytes that follow the header). Bytes without
// the header, an image of the wrong kind (RAVN on a camera without the RAVN processor too), or one
// shorter than its length, are refused with a failed status; after a good write the header's
// version is reported by the read of its kind (getRAVNFirmwareVersion for RAVN, else
// getSensorFirmwareVersion or getUSBFirmwareVersion).
// 0, or -1 for an unknown name.
KVSIM_API int kvsim_set_option(const char* name, int value);

// The channel call log as a JSON array of {"method": text, "args": value} in arrival order.
// Writes at most `capacity` bytes including the terminating NUL into `out` (may be NULL) and
// returns the full length without the NUL.
KVSIM_API int kvsim_call_log(char* out, int capacity);
KVSIM_API void kvsim_clear_call_log(void);

// With an empty path: the simulator's own state ({"cameras", "discovery", "activeRoutes",
// "unpaced", "outstandingBuffers", "keptBuffers" (freed by the application but still held by
// another library), "outstandingFds", "badReleases", "waitingFrameCalls" (frame calls waiting
// for a frame that is not yet due)}).
// A camera's simulated state as a JSON object ({"path", "name", "plugged", "handle",
// "initialized", "open", "streaming", "formatIndex", "streamFormat", "framesServed", "uvc",
// "isp", ...}); same buffer rules as kvsim_call_log; -1 for an unknown path.
KVSIM_API int kvsim_camera_state(const char* device_path, char* out, int capacity);
// The current handle id of a camera (-1 when it has none).
KVSIM_API int kvsim_handle_of(const char* device_path);

// Frame buffers (getImageFromCamera) and DMA descriptors (getImageDMAFromCamera) handed out and
// not yet given back, and the number of give-backs of something not outstanding (double or
// unknown frees and releases, also of frame holds of kv_shared_frame_buffer.h).
KVSIM_API int kvsim_outstanding_buffers(void);
KVSIM_API int kvsim_outstanding_fds(void);
KVSIM_API int kvsim_bad_releases(void);

#ifdef __cplusplus
}
#endif

#endif
