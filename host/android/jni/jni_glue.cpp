// The JNI side of the Android host: the stage's native methods and the
// HostApplication that calls com.vendra.first.MyApplication.
//
// Classes and method ids are looked up once, in JNI_OnLoad: on a phone a
// thread attached from native code sees only the system class loader, so a
// FindClass made later from such a thread would miss the app's classes.
// Threads that call into Java from native code are attached as daemons.

#include <jni.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/host_interface.h"
#include "host/app/stage_app.h"
#include "engine/core/debug.h"
#include "engine/core/player.h"
#include "engine/core/text_encoding.h"

namespace {

// Strings cross as UTF-16: the JNI "UTF" functions speak modified UTF-8,
// which mangles characters beyond the basic plane (emoji in user texts).
using engine::Utf16ToUtf8;
using engine::Utf8ToUtf16;

// Java handles shared by the calls in both directions. The classes are held as global references,
// because a local one would die when JNI_OnLoad returns, and a method id stays valid only while
// its class is loaded.
struct JavaCache {
    JavaVM* vm = nullptr;
    jclass myApplication = nullptr;
    jmethodID appConstructor = nullptr;
    jmethodID registrerUnityMethod = nullptr;
    jmethodID callBlock = nullptr;
    jclass proxyClass = nullptr;
    jmethodID proxyConstructor = nullptr;
    jclass stringClass = nullptr;
    // Needs no class reference beside it: Throwable belongs to the Java runtime itself and is not
    // unloaded. While this is null, error texts carry no Java detail.
    jmethodID throwableToString = nullptr;
};

// Written only in JNI_OnLoad and read without a lock afterwards, from whichever thread calls.
// Anything that fills it later would need synchronisation.
JavaCache g_java;

// A JNIEnv belongs to one thread, so it is asked for on each call and must not be stored or handed
// to another thread. A detached thread is attached here and stays attached; as a daemon it does
// not hold up the VM's exit.
JNIEnv* Env() {
    JNIEnv* env = nullptr;
    jint status = g_java.vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    if (status == JNI_EDETACHED) {
        if (g_java.vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), nullptr) != JNI_OK)
            throw std::runtime_error("cannot attach the thread to the Java VM");
    } else if (status != JNI_OK) {
        throw std::runtime_error("no Java environment on this thread");
    }
    return env;
}

// A null string becomes an empty one. The length counts UTF-16 units, not characters, so a single
// emoji takes two.
std::string ToStd(JNIEnv* env, jstring s) {
    if (!s) return {};
    jsize length = env->GetStringLength(s);
    std::u16string units(static_cast<std::size_t>(length), u'\0');
    env->GetStringRegion(s, 0, length, reinterpret_cast<jchar*>(units.data()));
    return Utf16ToUtf8(units);
}

// Returns a local reference, so native callers need a LocalFrame around it or must delete it
// themselves.
jstring ToJava(JNIEnv* env, const std::string& s) {
    std::u16string units = Utf8ToUtf16(s);
    return env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
}

// A pending Java exception becomes a C++ one carrying its text.
void ThrowIfPending(JNIEnv* env, const char* what) {
    if (!env->ExceptionCheck()) return;
    jthrowable error = env->ExceptionOccurred();
    // The exception has to be cleared before toString is called, since JNI allows very few calls
    // while one is pending. The reference taken above keeps the object reachable.
    env->ExceptionClear();
    std::string text = what;
    if (error && g_java.throwableToString) {
        auto message = static_cast<jstring>(env->CallObjectMethod(error, g_java.throwableToString));
        if (!env->ExceptionCheck()) text += ": " + ToStd(env, message);
        // If toString itself throws, that second exception is dropped and the message is just the
        // caller's text.
        env->ExceptionClear();
    }
    throw std::runtime_error(text);
}

// Keeps JNI local references of one call from piling up on long-lived threads.
class LocalFrame {
public:
    // The capacity is the number of local references the frame makes room for. All references made
    // inside the frame end with it, so whatever must outlive the call needs a global reference.
    explicit LocalFrame(JNIEnv* env, jint capacity = 16) : env_(env) { env_->PushLocalFrame(capacity); }
    ~LocalFrame() { env_->PopLocalFrame(nullptr); }
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;

private:
    JNIEnv* env_;
};

// One com.vendra.first.MyApplication, made for one call into the host.
class JavaHostApplication final : public stage::HostApplication {
public:
    // Throws when the host class was not found at load time or its Java constructor fails, so an
    // existing object always wraps a constructed MyApplication.
    JavaHostApplication() {
        if (!g_java.myApplication) throw std::runtime_error("com.vendra.first.MyApplication is not loaded");
        JNIEnv* env = Env();
        LocalFrame frame(env);
        jobject local = env->NewObject(g_java.myApplication, g_java.appConstructor);
        ThrowIfPending(env, "new MyApplication failed");
        // The local reference dies with the frame at the end of this constructor; the global one
        // keeps the Java object alive until the destructor and may be used from other threads.
        object_ = env->NewGlobalRef(local);
    }
    ~JavaHostApplication() override {
        // Only on a thread already attached: at process exit the last object
        // goes on a VM thread, where the reference dies with the VM anyway.
        JNIEnv* env = nullptr;
        // GetEnv is called directly because Env() could attach the thread or throw, and an
        // exception leaving a destructor ends the process.
        if (object_ && g_java.vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) == JNI_OK)
            env->DeleteGlobalRef(object_);
    }

    // The C++ callback argument is ignored. Java gets a new proxy object instead, whose native
    // methods were bound in JNI_OnLoad and lead to the same stage calls.
    void RegistrerUnityMethod(std::shared_ptr<stage::IAndroidCallUnity>) override {
        JNIEnv* env = Env();
        LocalFrame frame(env);
        // The Java proxy's native methods reach the same host calls.
        jobject proxy = env->NewObject(g_java.proxyClass, g_java.proxyConstructor);
        ThrowIfPending(env, "new IAndroidCallUnity failed");
        env->CallVoidMethod(object_, g_java.registrerUnityMethod, proxy);
        ThrowIfPending(env, "RegistrerUnityMethod failed");
    }

    void callBlock(const std::string& name, const std::vector<std::string>& payload) override {
        JNIEnv* env = Env();
        // Room for one reference per payload string plus eight for the array, the name and other
        // small needs: a payload of 3 asks for 11.
        LocalFrame frame(env, static_cast<jint>(payload.size() + 8));
        jobjectArray array = env->NewObjectArray(static_cast<jsize>(payload.size()), g_java.stringClass, nullptr);
        ThrowIfPending(env, "callBlock payload");
        for (std::size_t i = 0; i < payload.size(); ++i) {
            jstring item = ToJava(env, payload[i]);
            env->SetObjectArrayElement(array, static_cast<jsize>(i), item);
            // The array now holds the string, so the local reference can go at once; a long
            // payload then keeps only one item reference alive at a time.
            env->DeleteLocalRef(item);
        }
        env->CallVoidMethod(object_, g_java.callBlock, ToJava(env, name), array);
        ThrowIfPending(env, "callBlock failed");
    }

private:
    jobject object_ = nullptr;
};

// Nothing may unwind into the Java VM.
template <class F, class R>
R Guarded(JNIEnv* env, R fallback, F&& f) {
    try {
        return f();
    } catch (const std::exception& e) {
        engine::Debug::LogError(std::string("native call failed: ") + e.what());
    } catch (...) {
        engine::Debug::LogError("native call failed");
    }
    (void)env;
    return fallback;
}

void NativeCallUnity(JNIEnv* env, jobject, jstring method, jstring params) {
    Guarded(env, 0, [&] {
        stage::CallUnity(ToStd(env, method), ToStd(env, params));
        return 0;
    });
}

// A null array and an empty one both arrive as an empty vector. JNI_TRUE is also the fallback
// after an exception, so false comes only from stage::CallUnity itself.
jboolean NativeCallUnityBytes(JNIEnv* env, jobject, jstring method, jstring params, jbyteArray data) {
    return Guarded(env, static_cast<jboolean>(JNI_TRUE), [&] {
        std::vector<std::uint8_t> bytes;
        if (data) {
            bytes.resize(static_cast<std::size_t>(env->GetArrayLength(data)));
            env->GetByteArrayRegion(data, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<jbyte*>(bytes.data()));
        }
        return static_cast<jboolean>(stage::CallUnity(ToStd(env, method), ToStd(env, params), bytes) ? JNI_TRUE : JNI_FALSE);
    });
}

jbyteArray NativeCallUnityGetValue(JNIEnv* env, jobject, jstring method, jstring params) {
    return Guarded(env, static_cast<jbyteArray>(nullptr), [&]() -> jbyteArray {
        auto value = stage::CallUnityGetValue(ToStd(env, method), ToStd(env, params));
        // Java sees null both for no value and for a call that threw, while an empty value gives
        // an array of length zero.
        if (!value) return nullptr;
        jbyteArray out = env->NewByteArray(static_cast<jsize>(value->size()));
        env->SetByteArrayRegion(out, 0, static_cast<jsize>(value->size()), reinterpret_cast<const jbyte*>(value->data()));
        return out;
    });
}

void NativeStart(JNIEnv* env, jclass, jstring packagePath, jstring persistentPath, jdouble frameSeconds) {
    Guarded(env, 0, [&] {
        engine::PlayerSettings settings;
        settings.streamingAssetsPath = ToStd(env, packagePath);
        settings.dataPath = settings.streamingAssetsPath;
        settings.persistentDataPath = ToStd(env, persistentPath);
        if (frameSeconds > 0) settings.clock = std::make_shared<engine::SteppedClock>(frameSeconds);
        engine::Player::Start(settings);
        stage::StartStage();
        return 0;
    });
}

// An exception ends this frame early and is logged; Java sees a normal return and may go on to
// call the next frame.
void NativeFrame(JNIEnv* env, jclass) {
    Guarded(env, 0, [] {
        engine::Player::Frame();
        return 0;
    });
}

void NativeShutdown(JNIEnv* env, jclass) {
    Guarded(env, 0, [] {
        engine::Player::Shutdown();
        return 0;
    });
}

// Returns a global reference, or null if the class is not found. The pending exception is cleared
// in that case, so the caller can go on making JNI calls and decide whether the class is required.
jclass GlobalClass(JNIEnv* env, const char* name) {
    jclass local = env->FindClass(name);
    if (!local) {
        env->ExceptionClear();
        return nullptr;
    }
    auto global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    return global;
}

}  // namespace

// Must finish before other code here runs, since it fills g_java and binds the native methods.
// Returning JNI_ERR makes the library load fail, which happens when the stage's own Java classes
// are missing but not when the host's class is.
extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
    g_java.vm = vm;
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;

    g_java.stringClass = GlobalClass(env, "java/lang/String");
    if (jclass throwable = env->FindClass("java/lang/Throwable")) {
        g_java.throwableToString = env->GetMethodID(throwable, "toString", "()Ljava/lang/String;");
        env->DeleteLocalRef(throwable);
    }
    g_java.proxyClass = GlobalClass(env, "com/vendra/stage/IAndroidCallUnity");
    if (!g_java.stringClass || !g_java.proxyClass) return JNI_ERR;
    g_java.proxyConstructor = env->GetMethodID(g_java.proxyClass, "<init>", "()V");

    // The host's class may be missing (a run without the app); calls into
    // the host then fail with a logged error instead of the load failing.
    g_java.myApplication = GlobalClass(env, "com/vendra/first/MyApplication");
    if (g_java.myApplication) {
        g_java.appConstructor = env->GetMethodID(g_java.myApplication, "<init>", "()V");
        // The parameter is the host's own interface type, while the object passed later is the
        // stage's proxy class, so that class must implement the interface.
        g_java.registrerUnityMethod = env->GetMethodID(g_java.myApplication, "RegistrerUnityMethod",
                                                       "(Lcom/vendra/first/api/IAndroidCallUnity;)V");
        g_java.callBlock = env->GetMethodID(g_java.myApplication, "callBlock", "(Ljava/lang/String;[Ljava/lang/String;)V");
        // A host class lacking one of these methods is treated like a missing class: creating a
        // JavaHostApplication then throws instead of calling through a null id.
        if (!g_java.appConstructor || !g_java.registrerUnityMethod || !g_java.callBlock) {
            env->ExceptionClear();
            g_java.myApplication = nullptr;
        }
    }

    // The two CallUnity entries share a name and differ only by signature, so each signature must
    // match the Java declaration exactly or registration fails.
    static const JNINativeMethod proxyMethods[] = {
        {const_cast<char*>("CallUnity"), const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;)V"),
         reinterpret_cast<void*>(NativeCallUnity)},
        {const_cast<char*>("CallUnity"), const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;[B)Z"),
         reinterpret_cast<void*>(NativeCallUnityBytes)},
        {const_cast<char*>("CallUnityGetValue"), const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;)[B"),
         reinterpret_cast<void*>(NativeCallUnityGetValue)},
    };
    if (env->RegisterNatives(g_java.proxyClass, proxyMethods, 3) != JNI_OK) return JNI_ERR;

    jclass runtime = env->FindClass("com/vendra/stage/StageRuntime");
    if (!runtime) return JNI_ERR;
    static const JNINativeMethod runtimeMethods[] = {
        {const_cast<char*>("start"), const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;D)V"),
         reinterpret_cast<void*>(NativeStart)},
        {const_cast<char*>("frame"), const_cast<char*>("()V"), reinterpret_cast<void*>(NativeFrame)},
        {const_cast<char*>("shutdown"), const_cast<char*>("()V"), reinterpret_cast<void*>(NativeShutdown)},
    };
    if (env->RegisterNatives(runtime, runtimeMethods, 3) != JNI_OK) return JNI_ERR;
    env->DeleteLocalRef(runtime);

    // Installed last, once the classes and ids are cached. The factory makes a new Java host
    // object each time it is called, and its constructor throws when the host class is missing.
    stage::AndroidLink::SetHostFactory([] { return std::make_shared<JavaHostApplication>(); });
    return JNI_VERSION_1_6;
}
