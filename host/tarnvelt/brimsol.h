#ifndef HOST_TARNVELT_BRIMSOL_H
#define HOST_TARNVELT_BRIMSOL_H
/*
 * brimsol: tarnvelt's surface mesher of CAD descriptions. A session is created on a
 * context, given a CAD description, size maps, parameters and a message callback, then
 * computes a surface mesh that the caller takes as a tarnvelt in-memory mesh.
 *
 * Statuses as tarnvelt's (0 ok, -1 bad argument, -5 out of memory), and for
 * brimsol_session_compute also 1: the mesh was made but some faces may be incomplete.
 * Creating functions return null when memory ran out or a required argument is null.
 *
 * Messages: numbers are signed, negative for errors, positive for warnings, 0 for plain
 * information; the number taken modulo 1,000,000 without its sign is the message's code.
 * Code 9001 is progress: the first real datum is the percentage done. A compute reports
 * progress 0 when it starts and 100 when it ends.
 *
 * The session keeps the CAD description and the size maps it is given without owning
 * them: they must outlive the session's last compute. No object may be used from two
 * threads at once; distinct objects may.
 */
#include "host/tarnvelt/tarnvelt.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { BRIMSOL_STATUS_PARTIAL = 1 };
enum { BRIMSOL_MESSAGE_PROGRESS = 9001 };

typedef struct brimsol_session_t brimsol_session_t;
typedef struct brimsol_sizemap_t brimsol_sizemap_t;

typedef struct brimsol_message_t {
  int number;
  const char* description; /* never null in messages the session sends */
  int real_count;
  const double* reals;
} brimsol_message_t;

/* Receives each message; its status is ignored. It must not throw. */
typedef int (*brimsol_message_callback_t)(const brimsol_message_t* message, void* user_data);
/* The wanted edge length at a point of the CAD face `face_tag`; returns a status, and a
 * non-zero one stops the compute with -1. It must not throw. */
typedef int (*brimsol_size_callback_t)(int face_tag, const double uv[2], const double xyz[3], double* size,
                                       void* user_data);

brimsol_session_t* brimsol_session_new(tarnvelt_context_t* context);
/* A null session is accepted and ignored. Deletes the session's computed mesh if the
 * caller did not take it. */
int brimsol_session_delete(brimsol_session_t* session);

brimsol_sizemap_t* brimsol_sizemap_new(tarnvelt_cad_t* cad, brimsol_size_callback_t callback, void* user_data);
/* A null size map is accepted and ignored. */
int brimsol_sizemap_delete(brimsol_sizemap_t* sizemap);

/* A null callback removes it. */
int brimsol_session_set_message_callback(brimsol_session_t* session, brimsol_message_callback_t callback,
                                         void* user_data);
int brimsol_session_set_cad(brimsol_session_t* session, tarnvelt_cad_t* cad);
/* Size maps are intersected: the smallest size of all wins. */
int brimsol_session_add_sizemap(brimsol_session_t* session, brimsol_sizemap_t* sizemap);
/* Named parameters; a name set twice keeps the last value. */
int brimsol_session_set_real_parameter(brimsol_session_t* session, const char* name, double value);
int brimsol_session_set_int_parameter(brimsol_session_t* session, const char* name, int value);
int brimsol_session_get_real_parameter(const brimsol_session_t* session, const char* name, double* value);
int brimsol_session_get_int_parameter(const brimsol_session_t* session, const char* name, int* value);

/* Meshes every face of the CAD description (-1 without one). A new compute replaces a
 * mesh that was not taken. */
int brimsol_session_compute(brimsol_session_t* session);
/* Hands the computed mesh to the caller, who deletes it; null when there is none (no
 * compute yet, a failed one, or the mesh was taken already). */
tarnvelt_mesh_t* brimsol_session_take_mesh(brimsol_session_t* session);

#ifdef __cplusplus
}
#endif

#endif /* HOST_TARNVELT_BRIMSOL_H */
