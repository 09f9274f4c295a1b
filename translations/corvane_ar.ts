<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar">
    <context>
        <name>AudioDialog</name>
        <message>
            <source>Audio</source>
            <translation>الصوت</translation>
        </message>
        <message>
            <source>S&amp;ound</source>
            <translation>ال&amp;صوت</translation>
        </message>
        <message>
            <source>&amp;Microphone</source>
            <translation>ال&amp;ميكروفون</translation>
        </message>
        <message>
            <source>Level</source>
            <translation>المستوى</translation>
        </message>
        <message>
            <source>Microphone level</source>
            <translation>مستوى الميكروفون</translation>
        </message>
        <message>
            <source>&amp;Speaker</source>
            <translation>م&amp;كبر الصوت</translation>
        </message>
        <message>
            <source>&amp;Ring</source>
            <translation>&amp;رنين</translation>
        </message>
        <message>
            <source>&amp;Test</source>
            <translation>ا&amp;ختبار</translation>
        </message>
        <message>
            <source>&amp;Echo cancellation</source>
            <translation>إلغاء الص&amp;دى</translation>
        </message>
        <message>
            <source>&amp;Noise suppression</source>
            <translation>كتم ال&amp;ضوضاء</translation>
        </message>
        <message>
            <source>Automatic &amp;gain</source>
            <translation>الكسب ال&amp;تلقائي</translation>
        </message>
        <message>
            <source>O&amp;K</source>
            <translation>موا&amp;فق</translation>
        </message>
        <message>
            <source>C&amp;ancel</source>
            <translation>إل&amp;غاء</translation>
        </message>
        <message>
            <source>Sound card</source>
            <translation>بطاقة الصوت</translation>
        </message>
        <message>
            <source>No audio (calls stay silent)</source>
            <translation>بلا صوت (تبقى المكالمات صامتة)</translation>
        </message>
        <message>
            <source>Audio files (plays %1, records into %2)</source>
            <translation>ملفات صوتية (يشغّل %1 ويسجّل في %2)</translation>
        </message>
        <message>
            <source>Default</source>
            <translation>الافتراضي</translation>
        </message>
        <message>
            <source>%1 (not found: the default device is used)</source>
            <translation>%1 (غير موجود: يُستخدم الجهاز الافتراضي)</translation>
        </message>
        <message>
            <source>No sound device could play the ring tone. Check that a speaker or headset is connected, or choose another device.</source>
            <translation>لم يتمكن أي جهاز صوت من تشغيل نغمة الرنين. تحقق من توصيل مكبر صوت أو سماعة رأس، أو اختر جهازًا آخر.</translation>
        </message>
        <message>
            <source>Default (%1)</source>
            <translation>الافتراضي (%1)</translation>
        </message>
    </context>
    <context>
        <name>CAddNewContact</name>
        <message>
            <source>Contacts</source>
            <translation>جهات الاتصال</translation>
        </message>
        <message>
            <source>&amp;Name</source>
            <translation>الا&amp;سم</translation>
        </message>
        <message>
            <source>Phone N&amp;umber</source>
            <translation>رقم ال&amp;هاتف</translation>
        </message>
        <message>
            <source>&amp;Save</source>
            <translation>&amp;حفظ</translation>
        </message>
        <message>
            <source>&amp;Delete</source>
            <translation>ح&amp;ذف</translation>
        </message>
        <message>
            <source>&amp;Call</source>
            <translation>ا&amp;تصال</translation>
        </message>
        <message>
            <source>S&amp;ms</source>
            <translation>رسالة &amp;قصيرة</translation>
        </message>
        <message>
            <source>C&amp;ancel</source>
            <translation>إل&amp;غاء</translation>
        </message>
    </context>
    <context>
        <name>CCallLogDlg</name>
        <message>
            <source>Call Log</source>
            <translation>سجل المكالمات</translation>
        </message>
        <message>
            <source>Call log</source>
            <translation>سجل المكالمات</translation>
        </message>
        <message>
            <source>C&amp;lear</source>
            <translation>م&amp;سح</translation>
        </message>
        <message>
            <source>&amp;Call</source>
            <translation>ا&amp;تصال</translation>
        </message>
        <message>
            <source>&amp;Sms</source>
            <translation>رسالة &amp;قصيرة</translation>
        </message>
        <message>
            <source>&amp;OK</source>
            <translation>&amp;موافق</translation>
        </message>
        <message>
            <source>C&amp;ancel</source>
            <translation>إل&amp;غاء</translation>
        </message>
    </context>
    <context>
        <name>CCorvaneDlg1</name>
        <message>
            <source>Duration</source>
            <translation>المدة</translation>
        </message>
        <message>
            <source>Audio Status</source>
            <translation>حالة الصوت</translation>
        </message>
        <message>
            <source>Number</source>
            <translation>الرقم</translation>
        </message>
        <message>
            <source>Star</source>
            <translation>نجمة</translation>
        </message>
        <message>
            <source>Hash</source>
            <translation>مربع</translation>
        </message>
        <message>
            <source>Save as contact</source>
            <translation>حفظ كجهة اتصال</translation>
        </message>
        <message>
            <source>Save the number as a contact</source>
            <translation>يحفظ الرقم كجهة اتصال</translation>
        </message>
        <message>
            <source>Call</source>
            <translation>اتصال</translation>
        </message>
        <message>
            <source>Call the number, or hang up during a call (Enter in the number box)</source>
            <translation>يتصل بالرقم، أو ينهي المكالمة أثناءها (Enter في خانة الرقم)</translation>
        </message>
        <message>
            <source>Delete last digit</source>
            <translation>حذف آخر رقم</translation>
        </message>
        <message>
            <source>Delete the last character of the number</source>
            <translation>يحذف آخر حرف من الرقم</translation>
        </message>
        <message>
            <source>&amp;Volume 100 %</source>
            <translation>مستوى ال&amp;صوت 100 %</translation>
        </message>
        <message>
            <source>Speaker volume</source>
            <translation>مستوى صوت السماعة</translation>
        </message>
        <message>
            <source>Contacts</source>
            <translation>جهات الاتصال</translation>
        </message>
        <message>
            <source>Call Phones</source>
            <translation>اتصل بالهواتف</translation>
        </message>
        <message>
            <source>About</source>
            <translation>حول</translation>
        </message>
        <message>
            <source>About Corvane</source>
            <translation>حول Corvane</translation>
        </message>
        <message>
            <source>Contact</source>
            <translation>جهات الاتصال</translation>
        </message>
        <message>
            <source>Open the contacts (Ctrl+K)</source>
            <translation>يفتح جهات الاتصال (Ctrl+K)</translation>
        </message>
        <message>
            <source>Call Log</source>
            <translation>سجل المكالمات</translation>
        </message>
        <message>
            <source>Open the call log (Ctrl+L)</source>
            <translation>يفتح سجل المكالمات (Ctrl+L)</translation>
        </message>
        <message>
            <source>Account</source>
            <translation>الحساب</translation>
        </message>
        <message>
            <source>Tools: the account settings</source>
            <translation>الأدوات: إعدادات الحساب</translation>
        </message>
        <message>
            <source>Reconnect</source>
            <translation>إعادة الاتصال</translation>
        </message>
        <message>
            <source>Sign in again (Ctrl+R)</source>
            <translation>يسجّل الدخول من جديد (Ctrl+R)</translation>
        </message>
        <message>
            <source>SMS</source>
            <translation>رسالة قصيرة</translation>
        </message>
        <message>
            <source>Write an SMS</source>
            <translation>يكتب رسالة قصيرة</translation>
        </message>
        <message>
            <source>Ineternet error !!!
Exiting app.</source>
            <translation>خطأ في الإنترنت !!!
سيُغلق التطبيق.</translation>
        </message>
        <message>
            <source>&amp;Dialer</source>
            <translation>ال&amp;هاتف</translation>
        </message>
        <message>
            <source>&amp;Sign Out</source>
            <translation>تسجيل ال&amp;خروج</translation>
        </message>
        <message>
            <source>C&amp;onnection</source>
            <translation>حالة الا&amp;تصال</translation>
        </message>
        <message>
            <source>&amp;Reconnect</source>
            <translation>إ&amp;عادة الاتصال</translation>
        </message>
        <message>
            <source>E&amp;xit</source>
            <translation>إ&amp;نهاء</translation>
        </message>
        <message>
            <source>&amp;Contact</source>
            <translation>&amp;جهة اتصال</translation>
        </message>
        <message>
            <source>&amp;IVR</source>
            <translation>ال&amp;رد الآلي</translation>
        </message>
        <message>
            <source>&amp;Add New</source>
            <translation>إضافة &amp;جديد</translation>
        </message>
        <message>
            <source>&amp;Save</source>
            <translation>&amp;حفظ</translation>
        </message>
        <message>
            <source>&amp;Contacts</source>
            <translation>جهات الا&amp;تصال</translation>
        </message>
        <message>
            <source>Call &amp;Log</source>
            <translation>&amp;سجل المكالمات</translation>
        </message>
        <message>
            <source>S&amp;MS</source>
            <translation>رسالة &amp;قصيرة</translation>
        </message>
        <message>
            <source>Se&amp;tting</source>
            <translation>&amp;إعدادات</translation>
        </message>
        <message>
            <source>&amp;Account</source>
            <translation>ال&amp;حساب</translation>
        </message>
        <message>
            <source>A&amp;udio</source>
            <translation>ال&amp;صوت</translation>
        </message>
        <message>
            <source>Mute</source>
            <translation>كتم</translation>
        </message>
        <message>
            <source>Silence the microphone during a call (Ctrl+M)</source>
            <translation>يكتم الميكروفون أثناء المكالمة (Ctrl+M)</translation>
        </message>
        <message>
            <source>&amp;Call</source>
            <translation>ا&amp;تصال</translation>
        </message>
        <message>
            <source>&amp;Edit</source>
            <translation>ت&amp;عديل</translation>
        </message>
        <message>
            <source>&amp;Delete</source>
            <translation>&amp;حذف</translation>
        </message>
        <message>
            <source>&amp;Volume %1 %</source>
            <translation>مستوى ال&amp;صوت %1 %</translation>
        </message>
        <message>
            <source>About %1</source>
            <translation>حول %1</translation>
        </message>
        <message>
            <source>The softphone for the prepaid calling service of %1.

Licence: %2.</source>
            <translation>الهاتف البرمجي لخدمة المكالمات المدفوعة مسبقًا من %1.

الترخيص: %2.</translation>
        </message>
        <message>
            <source>Hang up</source>
            <translation>إنهاء المكالمة</translation>
        </message>
        <message>
            <source>Muted</source>
            <translation>مكتوم</translation>
        </message>
        <message>
            <source>Do you want to recieve the call?</source>
            <translation>هل تريد الرد على المكالمة؟</translation>
        </message>
        <message>
            <source>Low balance</source>
            <translation>الرصيد منخفض</translation>
        </message>
        <message>
            <source>Calls go on without sound.</source>
            <translation>تستمر المكالمات بلا صوت.</translation>
        </message>
    </context>
    <context>
        <name>CSmsDialog</name>
        <message>
            <source>SMS</source>
            <translation>رسالة قصيرة</translation>
        </message>
        <message>
            <source>&amp;To</source>
            <translation>إ&amp;لى</translation>
        </message>
        <message>
            <source>Numbers, separated by commas</source>
            <translation>أرقام مفصولة بفواصل</translation>
        </message>
        <message>
            <source>Pick a recipient from the contacts</source>
            <translation>اختر مستلمًا من جهات الاتصال</translation>
        </message>
        <message>
            <source>Pick a recipient</source>
            <translation>اختيار مستلم</translation>
        </message>
        <message>
            <source>&amp;Button1</source>
            <translation>&amp;جهات الاتصال…</translation>
        </message>
        <message>
            <source>&amp;Message</source>
            <translation>ال&amp;رسالة</translation>
        </message>
        <message>
            <source>Message</source>
            <translation>الرسالة</translation>
        </message>
        <message>
            <source>A letter or digit takes one character of the room, a space or sign three, an accented, Greek, Cyrillic, Arabic or Hebrew letter six, a Chinese, Japanese or Korean character nine and an emoji twelve, as the SMS service is sent them.</source>
            <translation>يأخذ الحرف اللاتيني أو الرقم حرفًا واحدًا من المساحة، والمسافة أو الرمز ثلاثة، والحرف المشكول أو اليوناني أو السيريلي أو العربي أو العبري ستة، والحرف الصيني أو الياباني أو الكوري تسعة، والرمز التعبيري اثني عشر، كما تُرسل إلى خدمة الرسائل.</translation>
        </message>
        <message>
            <source>&amp;Send</source>
            <translation>&amp;إرسال</translation>
        </message>
        <message>
            <source>C&amp;ancel</source>
            <translation>إل&amp;غاء</translation>
        </message>
        <message>
            <source>This SMS does not fit in one request: it is 1 character too long. Shorten the message or send it to fewer recipients.</source>
            <translation>لا تتسع هذه الرسالة في طلب واحد: تزيد بحرف واحد. اختصر الرسالة أو أرسلها إلى عدد أقل من المستلمين.</translation>
        </message>
        <message numerus="yes">
            <source>This SMS does not fit in one request: it is %n characters too long. Shorten the message or send it to fewer recipients.</source>
            <translation>
                <numerusform>لا تتسع هذه الرسالة في طلب واحد. اختصر الرسالة أو أرسلها إلى عدد أقل من المستلمين.</numerusform>
                <numerusform>لا تتسع هذه الرسالة في طلب واحد: تزيد بحرف واحد. اختصر الرسالة أو أرسلها إلى عدد أقل من المستلمين.</numerusform>
                <numerusform>لا تتسع هذه الرسالة في طلب واحد: تزيد بحرفين. اختصر الرسالة أو أرسلها إلى عدد أقل من المستلمين.</numerusform>
                <numerusform>لا تتسع هذه الرسالة في طلب واحد: تزيد بـ %n أحرف. اختصر الرسالة أو أرسلها إلى عدد أقل من المستلمين.</numerusform>
                <numerusform>لا تتسع هذه الرسالة في طلب واحد: تزيد بـ %n حرفًا. اختصر الرسالة أو أرسلها إلى عدد أقل من المستلمين.</numerusform>
                <numerusform>لا تتسع هذه الرسالة في طلب واحد: تزيد بـ %n حرف. اختصر الرسالة أو أرسلها إلى عدد أقل من المستلمين.</numerusform>
            </translation>
        </message>
        <message>
            <source>1 character left</source>
            <translation>يتبقى حرف واحد</translation>
        </message>
        <message numerus="yes">
            <source>%n characters left</source>
            <translation>
                <numerusform>لا يتبقى أي حرف</numerusform>
                <numerusform>يتبقى حرف واحد</numerusform>
                <numerusform>يتبقى حرفان</numerusform>
                <numerusform>تتبقى %n أحرف</numerusform>
                <numerusform>يتبقى %n حرفًا</numerusform>
                <numerusform>يتبقى %n حرف</numerusform>
            </translation>
        </message>
        <message>
            <source>1 character too many</source>
            <translation>حرف واحد زائد</translation>
        </message>
        <message numerus="yes">
            <source>%n characters too many</source>
            <translation>
                <numerusform>لا حرف زائد</numerusform>
                <numerusform>حرف واحد زائد</numerusform>
                <numerusform>حرفان زائدان</numerusform>
                <numerusform>%n أحرف زائدة</numerusform>
                <numerusform>%n حرفًا زائدًا</numerusform>
                <numerusform>%n حرف زائد</numerusform>
            </translation>
        </message>
        <message>
            <source>Too many recipients for one SMS</source>
            <translation>المستلمون كثيرون لرسالة واحدة</translation>
        </message>
        <message>
            <source>This SMS does not fit in one request: the recipients alone take all its room. Send it to fewer recipients.</source>
            <translation>لا تتسع هذه الرسالة في طلب واحد: المستلمون وحدهم يأخذون كل المساحة. أرسلها إلى عدد أقل من المستلمين.</translation>
        </message>
    </context>
    <context>
        <name>ConnectionPanel</name>
        <message>
            <source>not known</source>
            <translation>غير معروف</translation>
        </message>
        <message>
            <source>%1 ms</source>
            <translation>%1 م.ث</translation>
        </message>
        <message>
            <source>none</source>
            <translation>لا شيء</translation>
        </message>
        <message>
            <source>relay %1, TCP</source>
            <translation>المرحّل %1، TCP</translation>
        </message>
        <message>
            <source>relay %1, UDP</source>
            <translation>المرحّل %1، UDP</translation>
        </message>
        <message>
            <source>relay %1, UDP (test channel)</source>
            <translation>المرحّل %1، UDP (قناة الاختبار)</translation>
        </message>
        <message>
            <source>channel %1</source>
            <translation>القناة %1</translation>
        </message>
        <message>
            <source>%1 in %2</source>
            <translation>%1 خلال %2</translation>
        </message>
        <message>
            <source>running</source>
            <translation>جارٍ</translation>
        </message>
        <message>
            <source>no answer: voice goes over the registration channel</source>
            <translation>لا رد: يمر الصوت عبر قناة التسجيل</translation>
        </message>
        <message>
            <source>not started</source>
            <translation>لم يبدأ</translation>
        </message>
        <message>
            <source>offline</source>
            <translation>غير متصل</translation>
        </message>
        <message>
            <source>online</source>
            <translation>متصل</translation>
        </message>
        <message>
            <source>signing in</source>
            <translation>جارٍ تسجيل الدخول</translation>
        </message>
        <message>
            <source>Connection</source>
            <translation>الاتصال</translation>
        </message>
        <message>
            <source>Portal answer</source>
            <translation>رد البوابة</translation>
        </message>
        <message>
            <source>Registration</source>
            <translation>التسجيل</translation>
        </message>
        <message>
            <source>Media channel test</source>
            <translation>اختبار قناة الصوت</translation>
        </message>
        <message>
            <source>Keep-alive period</source>
            <translation>فترة الإبقاء</translation>
        </message>
        <message>
            <source>%1 s</source>
            <translation>%1 ث</translation>
        </message>
        <message>
            <source>Last acknowledgement</source>
            <translation>آخر إشعار استلام</translation>
        </message>
        <message>
            <source>none yet</source>
            <translation>لا شيء بعد</translation>
        </message>
        <message>
            <source>%1 ago</source>
            <translation>منذ %1</translation>
        </message>
        <message>
            <source>Frames sent</source>
            <translation>الإطارات المرسلة</translation>
        </message>
        <message>
            <source>Frames received</source>
            <translation>الإطارات المستلمة</translation>
        </message>
        <message>
            <source>Lost frames received</source>
            <translation>الإطارات المفقودة المستلمة</translation>
        </message>
        <message>
            <source>Receive queue</source>
            <translation>طابور الاستقبال</translation>
        </message>
        <message>
            <source>%1 frames (%2 ms)</source>
            <translation>%1 إطار (%2 م.ث)</translation>
        </message>
        <message>
            <source>Clock drift</source>
            <translation>انحراف الساعة</translation>
        </message>
        <message>
            <source>%1 ppm</source>
            <translation>%1 جزء في المليون</translation>
        </message>
        <message>
            <source>not known yet</source>
            <translation>غير معروف بعد</translation>
        </message>
        <message>
            <source>Frames dropped / stretched</source>
            <translation>الإطارات المحذوفة / الممددة</translation>
        </message>
        <message>
            <source>Voice bundle</source>
            <translation>حزمة الصوت</translation>
        </message>
        <message>
            <source>%1 bytes (%2 ms)</source>
            <translation>%1 بايت (%2 م.ث)</translation>
        </message>
    </context>
    <context>
        <name>CorvaneSetting</name>
        <message>
            <source>Setting</source>
            <translation>الإعدادات</translation>
        </message>
        <message>
            <source>&amp;OpCode</source>
            <translation>&amp;رمز المشغل</translation>
        </message>
        <message>
            <source>&amp;User Name</source>
            <translation>اسم ال&amp;مستخدم</translation>
        </message>
        <message>
            <source>&amp;Password</source>
            <translation>&amp;كلمة المرور</translation>
        </message>
        <message>
            <source>&amp;CallerId</source>
            <translation>&amp;هوية المتصل</translation>
        </message>
        <message>
            <source>&amp;Save</source>
            <translation>&amp;حفظ</translation>
        </message>
        <message>
            <source>&amp;Reset</source>
            <translation>إ&amp;عادة تعيين</translation>
        </message>
    </context>
    <context>
        <name>IncomingCallController</name>
        <message>
            <source>Incoming call</source>
            <translation>مكالمة واردة</translation>
        </message>
        <message>
            <source>Answer</source>
            <translation>رد</translation>
        </message>
        <message>
            <source>Reject</source>
            <translation>رفض</translation>
        </message>
        <message>
            <source>Show</source>
            <translation>إظهار</translation>
        </message>
        <message>
            <source>Missed call</source>
            <translation>مكالمة فائتة</translation>
        </message>
    </context>
    <context>
        <name>QGuiApplication</name>
        <message>
            <source>QT_LAYOUT_DIRECTION</source>
            <translation>RTL</translation>
        </message>
    </context>
    <context>
        <name>RecordModels</name>
        <message>
            <source>Name</source>
            <translation>الاسم</translation>
        </message>
        <message>
            <source>Number</source>
            <translation>الرقم</translation>
        </message>
        <message>
            <source>Time</source>
            <translation>الوقت</translation>
        </message>
        <message>
            <source>Duration</source>
            <translation>المدة</translation>
        </message>
        <message>
            <source>Cost</source>
            <translation>التكلفة</translation>
        </message>
    </context>
    <context>
        <name>ShownTexts</name>
        <message>
            <source>Uninitialized</source>
            <translation>غير مهيأ</translation>
        </message>
        <message>
            <source>Initializing</source>
            <translation>جارٍ التهيئة</translation>
        </message>
        <message>
            <source>Authenticating</source>
            <translation>جارٍ التحقق</translation>
        </message>
        <message>
            <source>Connecting</source>
            <translation>جارٍ الاتصال</translation>
        </message>
        <message>
            <source>Internet error</source>
            <translation>خطأ في الإنترنت</translation>
        </message>
        <message>
            <source>Auth server not found</source>
            <translation>لم يُعثر على خادم التحقق</translation>
        </message>
        <message>
            <source>Operator code not set !</source>
            <translation>رمز المشغل غير محدد!</translation>
        </message>
        <message>
            <source>Invalid Operator code</source>
            <translation>رمز المشغل غير صالح</translation>
        </message>
        <message>
            <source>Account not complete\nChange account</source>
            <translation>الحساب غير مكتمل. غيّر الحساب</translation>
        </message>
        <message>
            <source>Operation cancelled</source>
            <translation>أُلغيت العملية</translation>
        </message>
        <message>
            <source>VPN not found</source>
            <translation>لم يُعثر على VPN</translation>
        </message>
        <message>
            <source>Audio codec not supported</source>
            <translation>مرمّز الصوت غير مدعوم</translation>
        </message>
        <message>
            <source>Audio server not found\nPlease re-install dialer</source>
            <translation>لم يُعثر على خادم الصوت. أعد تثبيت البرنامج</translation>
        </message>
        <message>
            <source>Registering</source>
            <translation>جارٍ التسجيل</translation>
        </message>
        <message>
            <source>Registered</source>
            <translation>مسجّل</translation>
        </message>
        <message>
            <source>Unregistered</source>
            <translation>غير مسجّل</translation>
        </message>
        <message>
            <source>Calling</source>
            <translation>جارٍ الاتصال</translation>
        </message>
        <message>
            <source>Ringing</source>
            <translation>يرن</translation>
        </message>
        <message>
            <source>Connected</source>
            <translation>متصل</translation>
        </message>
        <message>
            <source>Call Progress</source>
            <translation>المكالمة جارية</translation>
        </message>
        <message>
            <source>Incoming Call</source>
            <translation>مكالمة واردة</translation>
        </message>
        <message>
            <source>Incoming Ringing</source>
            <translation>مكالمة واردة ترن</translation>
        </message>
        <message>
            <source>Incoming Coneected</source>
            <translation>مكالمة واردة متصلة</translation>
        </message>
        <message>
            <source>VPN Busy</source>
            <translation>VPN مشغول</translation>
        </message>
        <message>
            <source>Call cancelled</source>
            <translation>أُلغيت المكالمة</translation>
        </message>
        <message>
            <source>Call disconnected</source>
            <translation>انقطعت المكالمة</translation>
        </message>
        <message>
            <source>Incoming call</source>
            <translation>مكالمة واردة</translation>
        </message>
        <message>
            <source>Call ended</source>
            <translation>انتهت المكالمة</translation>
        </message>
        <message>
            <source>Invalid username</source>
            <translation>اسم المستخدم غير صالح</translation>
        </message>
        <message>
            <source>Invalid username/pwd\nChange Settings</source>
            <translation>اسم المستخدم أو كلمة المرور غير صالحة. غيّر الإعدادات</translation>
        </message>
        <message>
            <source>Insufficient balance</source>
            <translation>الرصيد غير كافٍ</translation>
        </message>
        <message>
            <source>Unknown error</source>
            <translation>خطأ غير معروف</translation>
        </message>
        <message>
            <source>Keep alive Timeout</source>
            <translation>انتهت مهلة الإبقاء</translation>
        </message>
        <message>
            <source>Media error</source>
            <translation>خطأ في الصوت</translation>
        </message>
        <message>
            <source>Forbidden 403</source>
            <translation>ممنوع (403)</translation>
        </message>
        <message>
            <source>Callee not found</source>
            <translation>لم يُعثر على المتصل به</translation>
        </message>
        <message>
            <source>Service unavailable</source>
            <translation>الخدمة غير متاحة</translation>
        </message>
        <message>
            <source>No reply from SIP Switch</source>
            <translation>لا رد من مقسم SIP</translation>
        </message>
        <message>
            <source>SMS Sent</source>
            <translation>أُرسلت الرسالة</translation>
        </message>
        <message>
            <source>SMS not sent: sign in first</source>
            <translation>لم تُرسل الرسالة: سجّل الدخول أولًا</translation>
        </message>
        <message>
            <source>SMS not sent: no SMS service is set up</source>
            <translation>لم تُرسل الرسالة: لا توجد خدمة رسائل مُعدّة</translation>
        </message>
        <message>
            <source>SMS not sent: too many recipients for one message; send to fewer at a time</source>
            <translation>لم تُرسل الرسالة: المستلمون كثيرون لرسالة واحدة؛ أرسلها إلى عدد أقل في كل مرة</translation>
        </message>
        <message>
            <source>SMS not sent: no answer from the SMS service</source>
            <translation>لم تُرسل الرسالة: لا رد من خدمة الرسائل</translation>
        </message>
        <message>
            <source>SMS not sent: the SMS service's answer did not say it was sent</source>
            <translation>لم تُرسل الرسالة: رد خدمة الرسائل لم يؤكد الإرسال</translation>
        </message>
        <message>
            <source>Request Queue overflowed</source>
            <translation>فاض طابور الطلبات</translation>
        </message>
        <message>
            <source>Error adding tcp socket</source>
            <translation>خطأ في إضافة مقبس TCP</translation>
        </message>
        <message>
            <source>Please complete all the information</source>
            <translation>يُرجى إكمال كل المعلومات</translation>
        </message>
        <message>
            <source>There is no such contact</source>
            <translation>لا توجد جهة الاتصال هذه</translation>
        </message>
        <message>
            <source>The name is too long: at most 15 letters of A–Z, fewer for other letters</source>
            <translation>الاسم طويل جدًا: 15 حرفًا لاتينيًا على الأكثر، وأقل مع الحروف الأخرى</translation>
        </message>
        <message>
            <source>The number is too long: at most 15 digits or letters of A–Z, fewer for other characters</source>
            <translation>الرقم طويل جدًا: 15 رقمًا أو حرفًا لاتينيًا على الأكثر، وأقل مع الرموز الأخرى</translation>
        </message>
        <message numerus="yes">
            <source>Reconnecting in %n s</source>
            <translation>
                <numerusform>إعادة الاتصال الآن</numerusform>
                <numerusform>إعادة الاتصال بعد ثانية واحدة</numerusform>
                <numerusform>إعادة الاتصال بعد ثانيتين</numerusform>
                <numerusform>إعادة الاتصال بعد %n ثوانٍ</numerusform>
                <numerusform>إعادة الاتصال بعد %n ثانية</numerusform>
                <numerusform>إعادة الاتصال بعد %n ثانية</numerusform>
            </translation>
        </message>
        <message>
            <source>Duration %1</source>
            <translation>المدة %1</translation>
        </message>
        <message>
            <source>SMS not sent: the SMS service answered with error code %1</source>
            <translation>لم تُرسل الرسالة: ردت خدمة الرسائل برمز الخطأ %1</translation>
        </message>
        <message numerus="yes">
            <source>SMS not sent: the text is too long. It may be %n characters long, where a character other than a letter, a digit or - . _ ~ counts three</source>
            <translation>
                <numerusform>لم تُرسل الرسالة: النص طويل جدًا.</numerusform>
                <numerusform>لم تُرسل الرسالة: النص طويل جدًا. يمكن أن يكون حرفًا واحدًا، والحرف غير الحرف اللاتيني والرقم و - . _ ~ يُحسب ثلاثة</numerusform>
                <numerusform>لم تُرسل الرسالة: النص طويل جدًا. يمكن أن يكون حرفين، والحرف غير الحرف اللاتيني والرقم و - . _ ~ يُحسب ثلاثة</numerusform>
                <numerusform>لم تُرسل الرسالة: النص طويل جدًا. يمكن أن يكون %n أحرف، والحرف غير الحرف اللاتيني والرقم و - . _ ~ يُحسب ثلاثة</numerusform>
                <numerusform>لم تُرسل الرسالة: النص طويل جدًا. يمكن أن يكون %n حرفًا، والحرف غير الحرف اللاتيني والرقم و - . _ ~ يُحسب ثلاثة</numerusform>
                <numerusform>لم تُرسل الرسالة: النص طويل جدًا. يمكن أن يكون %n حرف، والحرف غير الحرف اللاتيني والرقم و - . _ ~ يُحسب ثلاثة</numerusform>
            </translation>
        </message>
        <message>
            <source>Balance : %1</source>
            <translation>الرصيد: %1</translation>
        </message>
        <message>
            <source>The link holds a control character; it is not dialled</source>
            <translation>يحتوي الرابط على حرف تحكم؛ لن يُطلب</translation>
        </message>
        <message>
            <source>The link's number has %1 characters; at most %2 can be dialled</source>
            <translation>رقم الرابط من %1 حرفًا؛ يمكن طلب %2 على الأكثر</translation>
        </message>
    </context>
    <context>
        <name>TrayPresence</name>
        <message>
            <source>&amp;Show</source>
            <translation>إ&amp;ظهار</translation>
        </message>
        <message>
            <source>Call &amp;log</source>
            <translation>&amp;سجل المكالمات</translation>
        </message>
        <message>
            <source>&amp;Reconnect</source>
            <translation>إ&amp;عادة الاتصال</translation>
        </message>
        <message>
            <source>E&amp;xit</source>
            <translation>إ&amp;نهاء</translation>
        </message>
    </context>
</TS>
