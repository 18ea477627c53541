package com.vendra.first;

import com.vendra.first.api.IAndroidCallUnity;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * Test-only host application. The stage makes a new instance for every call,
 * so what it receives is kept in class-level fields.
 */
public class MyApplication {
    public static final class Answer {
        public final String name;
        public final String[] payload;
        public final String thread;

        Answer(String name, String[] payload) {
            this.name = name;
            this.payload = payload;
            this.thread = Thread.currentThread().getName();
        }

        @Override
        public String toString() {
            return name + " " + String.join("|", payload);
        }
    }

    public static final List<Answer> answers = Collections.synchronizedList(new ArrayList<>());
    public static final AtomicInteger made = new AtomicInteger();
    public static volatile IAndroidCallUnity proxy;

    public MyApplication() {
        made.incrementAndGet();
    }

    public void RegistrerUnityMethod(IAndroidCallUnity p) {
        proxy = p;
    }

    public void callBlock(String name, String[] payload) {
        // A host that fails on one answer must not stop the stage.
        if (name.equals("Explode")) throw new IllegalStateException("host failed on " + name);
        answers.add(new Answer(name, payload));
    }
}
