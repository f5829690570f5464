<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- A language library that translates only the window title. -->
<TS version="2.1" language="en_AU">
<context>
    <name></name>
    <message id="102">
        <source></source>
        <translation>Kivo Transfer (Australia)</translation>
    </message>
</context>
</TS>
